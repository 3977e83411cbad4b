// Reading texture packs, and the crop list. The running value of the scrambling restarts
// at the key for every chunk. A header of an unknown kind is not skipped by its size: the
// next header is read right after it. A chunk is taken whole or not at all: a texture
// chunk whose name or data reach outside its body, a crop chunk whose record count does
// not fit its body or one of whose texts reaches outside it, is skipped (nothing of it is
// registered) and reading goes on with the next header. A body size beyond what is left of
// the file ends the reading before anything is allocated, as reading it would fail.
#include "resources/texture_pack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/quad_sprite.h"

static uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static float read_float(const uint8_t* p) {
    uint32_t bits = read_le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void pack_scramble(uint8_t* data, size_t size, uint32_t key) {
    uint32_t r = key;
    for (size_t k = 0; k < size; ++k) {
        r += 1;
        data[k] ^= static_cast<uint8_t>(r);
    }
}

// True when a zero-terminated text starts at offset and ends inside the body.
static bool text_inside(const uint8_t* body, uint32_t size, uint32_t offset) {
    return offset < size && std::memchr(body + offset, 0, size - offset) != nullptr;
}

static void read_texture_chunk(uint8_t* body, uint32_t size, uint32_t key) {
    if (size < PACK_TEXTURE_FIELDS_SIZE) return;
    const uint32_t name_offset = read_le32(body);
    const uint32_t data_offset = read_le32(body + 4);
    const uint32_t data_size = read_le32(body + 8);
    if (data_offset > size || data_size > size - data_offset) return;
    pack_scramble(body + data_offset, data_size, key);
    // The name is looked for once the data is plain: a name inside the data region is
    // read as unscrambled, and may have lost its end there.
    if (!text_inside(body, size, name_offset)) return;
    texture_load_memory(graphics_device(), body + data_offset, data_size,
                        reinterpret_cast<const char*>(body + name_offset));
}

static void read_crop_chunk(const uint8_t* body, uint32_t size) {
    if (size < 4) return;
    const uint32_t count = read_le32(body);
    if (count > (size - 4) / PACK_CROP_RECORD_SIZE) return;
    const uint8_t* records = body + 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * PACK_CROP_RECORD_SIZE;
        if (!text_inside(body, size, read_le32(r)) || !text_inside(body, size, read_le32(r + 4))) return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * PACK_CROP_RECORD_SIZE;
        crop_add(reinterpret_cast<const char*>(body + read_le32(r)),
                 reinterpret_cast<const char*>(body + read_le32(r + 4)), read_le32(r + 8),
                 read_le32(r + 12), read_float(r + 16), read_float(r + 20), read_float(r + 24),
                 read_float(r + 28));
    }
}

// The bytes left in the file from the current position; a file whose length cannot be
// learnt reports as much as a body size can say.
static uint64_t bytes_left(FILE* f) {
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return UINT32_MAX;
    long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end >= here ? static_cast<uint64_t>(end - here) : 0;
}

void texture_pack_read(const char* path, uint32_t key) {
    FILE* f = crt::fopen(path, "rb");
    if (f == nullptr) return;
    uint8_t header[PACK_HEADER_SIZE];
    while (std::fread(header, 1, sizeof header, f) == sizeof header) {
        const uint32_t tag = read_le32(header) ^ key;
        const uint32_t size = read_le32(header + 4);
        if (tag != PACK_TAG_TEXTURE && tag != PACK_TAG_CROP) continue;
        if (size > bytes_left(f)) break;
        auto* body = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
        if (body == nullptr) continue;
        if (std::fread(body, 1, size, f) == size) {
            if (tag == PACK_TAG_TEXTURE) read_texture_chunk(body, size, key);
            if (tag == PACK_TAG_CROP) read_crop_chunk(body, size);
        }
        std::free(body);
    }
    std::fclose(f);
}

void texture_pack_load(const char* name) {
    char path[MAX_PATH];
    int n = std::snprintf(path, sizeof path, ".\\data\\texture\\%s", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    texture_pack_read(path, PACK_KEY);
}

static char* copy_text(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

CropEntry* crop_add(const char* name, const char* texture_name, uint32_t hash, uint32_t aux,
                    float u, float v, float du, float dv) {
    auto* crop = static_cast<CropEntry*>(std::calloc(1, sizeof(CropEntry)));
    if (crop == nullptr) return nullptr;
    crop->name = copy_text(name);
    crop->texture_name = copy_text(texture_name);
    if (crop->name == nullptr || crop->texture_name == nullptr) {
        std::free(crop->name);
        std::free(crop->texture_name);
        std::free(crop);
        return nullptr;
    }
    crop->hash = hash;
    crop->aux = aux;
    crop->u = u;
    crop->v = v;
    crop->du = du;
    crop->dv = dv;
    CropEntry** tail = &texture_registry().crops;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = crop;
    return crop;
}

CropEntry* crop_find(const char* name) {
    if (name == nullptr) return nullptr;
    const uint32_t h = name_hash(name);
    for (CropEntry* c = texture_registry().crops; c != nullptr; c = c->next) {
        if (c->hash == h && std::strcmp(c->name, name) == 0) return c;
    }
    return nullptr;
}

void crop_apply(Sprite* sprite, const CropEntry* crop) {
    if (sprite == nullptr || crop == nullptr) return;
    TextureEntry* texture = texture_find(crop->texture_name);
    if (texture == nullptr) return;
    sprite_set_size(sprite, static_cast<float>(texture->tex_width) * crop->du,
                    static_cast<float>(texture->tex_height) * crop->dv);
    sprite_set_tex_rect(sprite, crop->u, crop->v, crop->u + crop->du, crop->v + crop->dv);
    sprite_set_texture_entry(sprite, texture);
}

void crop_apply_by_name(Sprite* sprite, const char* name) { crop_apply(sprite, crop_find(name)); }
