// Reading texture packs, and the crop list. The running value of the scrambling restarts
// at the key for every chunk. A header of an unknown kind is not skipped by its size: the
// next header is read right after it. A chunk is taken whole or not at all: a texture
// chunk whose name or data reach outside its body, a crop chunk whose record count does
// not fit its body or one of whose texts reaches outside it, is skipped (nothing of it is
// registered) and reading goes on with the next header. A body size beyond what is left of
// the file ends the reading before anything is allocated, as reading it would fail.
// The crop list has a tail pointer and a name index beside it; the index holds, for each
// name, the oldest crop whose stored hash is the name's (no other can ever be found). A
// crop chunk's body is kept whole as the texts of its crops; crop_add copies its two texts
// into a block of their own. Blocks are listed so that crop_table_release frees them.
// A reported read hands each chunk's verdict to its caller once the chunk is dealt with.
#include "resources/texture_pack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"
#include "app/program.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/quad_sprite.h"
#include "util/name_index.h"

namespace {

// Text storage that crops point into.
struct CropTexts {
    CropTexts* next;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

}  // namespace

static CropEntry* g_crop_last;     // tail of the crop list; none when the list is empty
static NameIndex g_crops_by_name;  // findable crops
static CropTexts* g_crop_texts;    // every text block

static CropTexts* texts_alloc(size_t size) {
    return static_cast<CropTexts*>(std::malloc(sizeof(CropTexts) + (size != 0 ? size : 1)));
}

// Hands a block that crops point into to the crop table.
static void texts_keep(CropTexts* block) {
    block->next = g_crop_texts;
    g_crop_texts = block;
}

// Appends a crop whose texts live in a text block; none when memory runs out.
static CropEntry* crop_link(char* name, char* texture_name, uint32_t hash, uint32_t aux, float u,
                            float v, float du, float dv) {
    auto* crop = static_cast<CropEntry*>(std::calloc(1, sizeof(CropEntry)));
    if (crop == nullptr) return nullptr;
    if (hash == name_hash(name) && !name_index_add(&g_crops_by_name, name, crop)) {
        std::free(crop);
        return nullptr;
    }
    *crop = CropEntry{name, texture_name, hash, aux, u, v, du, dv, nullptr};
    CropEntry*& head = texture_registry().crops;
    if (head == nullptr) head = crop;
    else g_crop_last->next = crop;
    g_crop_last = crop;
    return crop;
}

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

// True when a zero-terminated text starts at offset and ends inside the body, within
// limit characters.
static bool text_inside(const uint8_t* body, uint32_t size, uint32_t offset,
                        uint32_t limit = UINT32_MAX) {
    if (offset >= size) return false;
    const uint32_t span = size - offset <= limit ? size - offset : limit + 1;
    return std::memchr(body + offset, 0, span) != nullptr;
}

static PackChunkVerdict read_texture_chunk(uint8_t* body, uint32_t size, uint32_t key,
                                           PackChunkReport* report) {
    if (size < PACK_TEXTURE_FIELDS_SIZE) return PACK_CHUNK_FIELDS_CUT;
    const uint32_t name_offset = read_le32(body);
    const uint32_t data_offset = read_le32(body + 4);
    const uint32_t data_size = read_le32(body + 8);
    if (data_offset > size || data_size > size - data_offset) return PACK_CHUNK_DATA_OUTSIDE;
    pack_scramble(body + data_offset, data_size, key);
    report->data = body + data_offset;
    report->data_size = data_size;
    // The name is looked for once the data is plain: a name inside the data region is
    // read as unscrambled, and may have lost its end there.
    if (!text_inside(body, size, name_offset)) return PACK_CHUNK_NAME_OUTSIDE;
    report->texture = texture_load_memory(graphics_device(), body + data_offset, data_size,
                                          reinterpret_cast<const char*>(body + name_offset));
    return report->texture != nullptr ? PACK_CHUNK_TEXTURE : PACK_CHUNK_NOT_IMAGE;
}

// Lists the crops of a chunk with their texts in its body, which the crop table then
// keeps; a chunk that lists nothing is freed again.
static PackChunkVerdict read_crop_chunk(CropTexts* block, uint32_t size, PackChunkReport* report) {
    uint8_t* body = block->bytes();
    const uint32_t count = size < 4 ? 0 : read_le32(body);
    PackChunkVerdict verdict = size < 4                                          ? PACK_CHUNK_FIELDS_CUT
                               : count > (size - 4) / PACK_CROP_RECORD_SIZE ? PACK_CHUNK_COUNT_OUTSIDE
                                                                             : PACK_CHUNK_CROPS;
    const uint8_t* records = body + 4;
    for (uint32_t i = 0; verdict == PACK_CHUNK_CROPS && i < count; ++i) {
        const uint8_t* r = records + i * PACK_CROP_RECORD_SIZE;
        if (!text_inside(body, size, read_le32(r), CROP_TEXT_MAX) ||
            !text_inside(body, size, read_le32(r + 4), CROP_TEXT_MAX)) {
            verdict = PACK_CHUNK_TEXT_OUTSIDE;
        }
    }
    if (verdict == PACK_CHUNK_CROPS) report->record_count = count;
    for (uint32_t i = 0; verdict == PACK_CHUNK_CROPS && i < count; ++i) {
        const uint8_t* r = records + i * PACK_CROP_RECORD_SIZE;
        CropEntry* crop = crop_link(reinterpret_cast<char*>(body + read_le32(r)),
                                    reinterpret_cast<char*>(body + read_le32(r + 4)), read_le32(r + 8),
                                    read_le32(r + 12), read_float(r + 16), read_float(r + 20),
                                    read_float(r + 24), read_float(r + 28));
        if (crop == nullptr) break;
        if (report->crops == nullptr) report->crops = crop;
        ++report->crop_count;
    }
    if (report->crop_count != 0) texts_keep(block);
    else std::free(block);
    return verdict;
}

// The length of the file, or more than PACK_FILE_MAX when it cannot be learnt.
static uint64_t file_length(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return UINT64_MAX;
    long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(end);
}

struct PackListener {
    PackChunkFn report;
    void* context;
};

// Reads the chunk whose header has just been read and reports it; false when reading
// ends there. A body is read only when its buffer could be allocated.
static bool read_chunk(FILE* f, uint32_t key, uint64_t* left, PackChunkReport* report,
                       PackListener listener) {
    const uint32_t size = report->size;
    bool go_on = true;
    CropTexts* block = nullptr;
    if (report->kind != PACK_TAG_TEXTURE && report->kind != PACK_TAG_CROP) {
        report->verdict = PACK_CHUNK_UNKNOWN_KIND;
    } else if (size > *left) {
        report->verdict = PACK_CHUNK_PAST_END;
        go_on = false;
    } else if ((block = texts_alloc(size)) == nullptr) {
        report->verdict = PACK_CHUNK_UNREAD;
    } else {
        *left -= size;
        if (std::fread(block->bytes(), 1, size, f) != size) {
            report->verdict = PACK_CHUNK_UNREAD;
        } else if (report->kind == PACK_TAG_CROP) {
            // The body becomes the text block of the chunk's crops, or is freed.
            report->verdict = read_crop_chunk(block, size, report);
            block = nullptr;
        } else {
            report->verdict = read_texture_chunk(block->bytes(), size, key, report);
        }
    }
    if (listener.report != nullptr) listener.report(*report, listener.context);
    std::free(block);
    return go_on;
}

PackReadEnd texture_pack_read_reported(const char* path, uint32_t key, PackChunkFn report,
                                       void* context) {
    PackReadEnd end{};
    FILE* f = crt::fopen(path, "rb");
    if (f == nullptr) return end;
    end.opened = 1;
    end.size = file_length(f);
    end.too_large = end.size > PACK_FILE_MAX;
    uint64_t left = end.too_large ? 0 : end.size;
    uint8_t header[PACK_HEADER_SIZE];
    while (left >= sizeof header && std::fread(header, 1, sizeof header, f) == sizeof header) {
        PackChunkReport chunk{};
        chunk.offset = end.size - left;
        left -= sizeof header;
        chunk.kind = read_le32(header) ^ key;
        chunk.size = read_le32(header + 4);
        if (!read_chunk(f, key, &left, &chunk, PackListener{report, context})) break;
    }
    end.unread = left;
    std::fclose(f);
    return end;
}

void texture_pack_read(const char* path, uint32_t key) {
    texture_pack_read_reported(path, key, nullptr, nullptr);
}

const char* pack_chunk_verdict_text(PackChunkVerdict verdict) {
    switch (verdict) {
    case PACK_CHUNK_TEXTURE: return "texture registered";
    case PACK_CHUNK_CROPS: return "crops listed";
    case PACK_CHUNK_UNKNOWN_KIND: return "of no kind: not a chunk, the next header is read right after it";
    case PACK_CHUNK_PAST_END: return "damaged: its body reaches past the end of the file, so reading ends";
    case PACK_CHUNK_UNREAD: return "not read: no memory for its body, or a read error";
    case PACK_CHUNK_FIELDS_CUT: return "damaged: the body is shorter than its fields; skipped";
    case PACK_CHUNK_DATA_OUTSIDE: return "damaged: the image data reaches outside the body; skipped";
    case PACK_CHUNK_NAME_OUTSIDE: return "damaged: the texture name does not end inside the body; skipped";
    case PACK_CHUNK_NOT_IMAGE: return "damaged: the image does not load; skipped";
    case PACK_CHUNK_COUNT_OUTSIDE: return "damaged: the crop records do not fit the body; skipped";
    case PACK_CHUNK_TEXT_OUTSIDE: return "damaged: a crop text reaches outside the body or is too long; skipped";
    }
    return "unknown";
}

void texture_pack_load(const char* name) {
    char path[MAX_PATH];
    int n = std::snprintf(path, sizeof path, ".\\%stexture\\%s", program_desc().data_folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    texture_pack_read(path, PACK_KEY);
}

CropEntry* crop_add(const char* name, const char* texture_name, uint32_t hash, uint32_t aux,
                    float u, float v, float du, float dv) {
    const size_t name_size = std::strlen(name) + 1;
    const size_t texture_size = std::strlen(texture_name) + 1;
    CropTexts* block = texts_alloc(name_size + texture_size);
    if (block == nullptr) return nullptr;
    char* texts = reinterpret_cast<char*>(block->bytes());
    std::memcpy(texts, name, name_size);
    std::memcpy(texts + name_size, texture_name, texture_size);
    CropEntry* crop = crop_link(texts, texts + name_size, hash, aux, u, v, du, dv);
    if (crop != nullptr) texts_keep(block);
    else std::free(block);
    return crop;
}

CropEntry* crop_find(const char* name) {
    return static_cast<CropEntry*>(name_index_find(g_crops_by_name, name));
}

void crop_table_release() {
    for (CropEntry* c = texture_registry().crops; c != nullptr;) {
        CropEntry* next = c->next;
        std::free(c);
        c = next;
    }
    while (g_crop_texts != nullptr) {
        CropTexts* next = g_crop_texts->next;
        std::free(g_crop_texts);
        g_crop_texts = next;
    }
    texture_registry().crops = nullptr;
    g_crop_last = nullptr;
    name_index_clear(&g_crops_by_name);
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
