// Named textures in one list in registration order, released in stack fashion: a mark
// is a saved entry count, and releasing to it frees everything registered after it.
// Names are found by a 32-bit hash, then a case-sensitive comparison.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

#define TEXTURE_NAME_SIZE 256

struct CropEntry;

struct TextureEntry {
    IDirect3DTexture9* d3d_texture;
    char* name;
    uint32_t hash;
    int32_t tex_width;
    int32_t tex_height;
    int32_t image_width;
    int32_t image_height;
    TextureEntry* next;
};

using RegistryMark = int32_t;

struct TextureRegistry {
    TextureEntry* textures;
    CropEntry* crops;
    int32_t count;
    RegistryMark base_mark;
};

TextureRegistry& texture_registry();
void texture_registry_init();
void texture_registry_shutdown();
TextureEntry* texture_load(IDirect3DDevice9* device, const char* path);
TextureEntry* texture_load_file(const char* path);
TextureEntry* texture_load_memory(IDirect3DDevice9* device, const void* data, uint32_t size,
                                  const char* name);
TextureEntry* texture_create(IDirect3DDevice9* device, const char* name, int32_t width,
                             int32_t height, D3DFORMAT format);
TextureEntry* texture_find(const char* name);
// Swaps what two entries hold (texture, name, sizes), each staying where it is in the
// list: an entry held by others takes a texture loaded after it, and the newer entry,
// now holding the old texture, can be released with its mark.
void texture_entries_swap(TextureEntry* a, TextureEntry* b);
void registry_mark(RegistryMark* mark);
void registry_release_to(RegistryMark* mark);
uint32_t name_hash(const char* text);
void path_base_name(char* dest, const char* path);
