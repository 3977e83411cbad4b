// Named textures in one list in registration order, released in stack fashion: a mark
// is a saved entry count, and releasing to it frees everything registered after it.
// Names are found by a 32-bit hash, then a case-sensitive comparison.
// The registry owns every texture. A TextureEntry pointer is borrowed: it stays valid until
// the mark under which the entry was registered (the newest mark taken before it) is
// released, or until graphics shut down. Nothing releases a scene's textures for it: a
// scene takes a mark in its init and releases to it in its exit. All textures live in the
// managed pool, so they survive a device reset. A load that fails returns none and leaves
// the registry as it was.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

#define TEXTURE_NAME_SIZE 256

struct CropEntry;

struct TextureEntry {
    IDirect3DTexture9* d3d_texture;  // one reference, the registry's
    char* name;
    uint32_t hash;                   // name_hash of the name
    int32_t tex_width;               // the texture's level 0, in texels
    int32_t tex_height;
    int32_t image_width;             // the image file's own size in pixels (texture_load only,
    int32_t image_height;            // else 0)
    TextureEntry* next;              // the next entry registered
};

using RegistryMark = int32_t;

struct TextureRegistry {
    TextureEntry* textures;
    CropEntry* crops;
    int32_t count;
    RegistryMark base_mark;
};

// The registry itself.
TextureRegistry& texture_registry();
// At device setup: an empty registry and crop list (crops freed), the quad tables filled,
// and base_mark taken. Shutdown releases every texture, before the device goes.
void texture_registry_init();
void texture_registry_shutdown();
// An image file (PNG, JPEG or BMP) as a texture of one level whose sides are the image's
// rounded up to powers of two (at most 4096), the image resampled to fill it; the name is
// the path's base name (path_base_name). None when the file does not load.
TextureEntry* texture_load(IDirect3DDevice9* device, const char* path);
// texture_load on the graphics device; a relative path is read from the executable's
// folder, which the framework makes current.
TextureEntry* texture_load_file(const char* path);
// An image file's bytes held in memory (only read during the call), under the name given,
// with a full chain of mip levels; the image size stays 0.
TextureEntry* texture_load_memory(IDirect3DDevice9* device, const void* data, uint32_t size,
                                  const char* name);
// A texture of width x height texels for the caller to fill (d3d_texture's LockRect), in a
// format the device takes (D3DFMT_A8R8G8B8 or D3DFMT_X8R8G8B8 on every build); the image
// size stays 0.
TextureEntry* texture_create(IDirect3DDevice9* device, const char* name, int32_t width,
                             int32_t height, D3DFORMAT format);
// The oldest entry of that name, or none.
TextureEntry* texture_find(const char* name);
// Swaps what two entries hold (texture, name, sizes), each staying where it is in the
// list: an entry held by others takes a texture loaded after it, and the newer entry,
// now holding the old texture, can be released with its mark.
void texture_entries_swap(TextureEntry* a, TextureEntry* b);
// Saves the entry count in the mark: what is registered from now on goes with it.
void registry_mark(RegistryMark* mark);
// Releases every entry registered after the mark, newest marks first; their pointers are
// invalid afterwards. A mark above the entry count (released out of order) releases nothing.
void registry_release_to(RegistryMark* mark);
// The 32-bit hash of names, as packs store it for their crops: a CRC-32-style shift
// register (polynomial 0x04C11DB7, no inversion) fed bits 0 to 5 of each byte; none gives 0.
uint32_t name_hash(const char* text);
// dest (TEXTURE_NAME_SIZE bytes) = the file name after the path's last '' (only ''
// separates folders here) up to its first '.': "data\sozai.b.png" gives "a".
void path_base_name(char* dest, const char* path);
