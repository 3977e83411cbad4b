// What the parts of pakro-pack share: failing with a message, reading the files it is
// given, the device the program's texture loader decodes on, and the lines that describe a
// texture or a crop (the summary after writing and --list print the same lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

// "pakro-pack: MESSAGE" on standard error, then exit code 1.
[[noreturn]] void pack_fail(const std::string& message);
// "pakro-pack: warning: MESSAGE" on standard error.
void pack_warn(const std::string& message);

// True when path names a regular file (links followed); the reason in why when not.
bool pack_regular_file(const std::string& path, std::string* why);

enum PackFileRead { PACK_FILE_READ, PACK_FILE_REFUSED, PACK_FILE_TOO_LARGE };
// Reads a regular file whole. Anything else (a device, a FIFO, a folder) is refused without
// being read, with the reason in why; a file larger than limit bytes (or of a size that
// cannot be learnt) is refused unread.
PackFileRead pack_read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                            std::string* why);

// The device the program's texture loader decodes images on: the platform's windowless
// device, or on Windows a device on the desktop window. None when it cannot be made.
IDirect3DDevice9* pack_loader_device();

// What an image file becomes as the program loads it.
struct ImageFacts {
    uint32_t width, height;            // the image's own size
    const char* file_format;           // "PNG", "JPEG", "BMP" or another D3DX file format
    uint32_t tex_width, tex_height;    // the texture's size (sides made powers of two)
    const char* texture_format;        // "A8R8G8B8" (with alpha) or "X8R8G8B8"
};
// 1 with the facts when the bytes load as an image.
int pack_image_facts(IDirect3DDevice9* device, const uint8_t* data, uint32_t size, ImageFacts* facts);

// "texture 'NAME': 64 x 32 PNG image, texture 64 x 32 A8R8G8B8, 1234 bytes"
std::string pack_texture_line(const std::string& name, const ImageFacts& facts, uint32_t bytes);
// "crop 'NAME' on 'TEXTURE': u 0 v 0 du 0.5 dv 1, aux 0x10" and, when the texture's size is
// known (texture not null), the crop's size in texels.
std::string pack_crop_line(const std::string& name, const std::string& texture, float u, float v,
                           float du, float dv, uint32_t aux, const ImageFacts* texture_facts);

// "1 texture", "2 textures".
std::string pack_count(uint64_t count, const char* noun);

// pakro-pack --list PACK: prints every chunk as the program's pack reader takes it; the
// exit code, 0 when the whole pack is sound.
int pack_list(const std::string& path);
