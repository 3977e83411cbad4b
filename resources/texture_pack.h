// Texture packs and named crops. A pack is a file of chunks with no file header: each
// chunk is a scrambled 32-bit tag, a plain 32-bit body size and the body, integers little-
// endian and offsets counted from the body's first byte. A "TEX " body holds a name offset,
// a data offset, a data size, a zero-terminated name and a complete image file whose bytes
// are scrambled; a "CROP" body holds a record count, 32-byte crop records and the texts
// they point to. Loading registers each image in the texture registry under its name and
// appends the crops to the registry's crop list; a crop can then be put on a quad sprite.
// Limits: a pack file larger than PACK_FILE_MAX is refused unread, and a crop text longer
// than CROP_TEXT_MAX characters makes its chunk damaged. The crops of one chunk share one
// copy of the chunk, so their memory is the chunk's size plus one CropEntry per record.
// A pack's textures are ordinary registry entries, released with the mark taken before the
// pack was read. Crops name their texture rather than point at it and stay until the
// registry starts again (graphics start-up); a crop whose texture is not registered when it
// is applied changes nothing. Packs are written with the pakro-pack tool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sprites/sprite_pool.h"

struct TextureEntry;

// The key of every pack of the system: tags are XORed with it, and the k-th data byte of
// a texture chunk (from 0) with the low byte of PACK_KEY + k + 1.
constexpr uint32_t PACK_KEY = 0x6B1D4E27u;

// Chunk kinds: the tag's four bytes read as a little-endian value, before scrambling.
constexpr uint32_t PACK_TAG_TEXTURE = 0x20584554u;  // "TEX "
constexpr uint32_t PACK_TAG_CROP = 0x504F5243u;     // "CROP"
constexpr uint32_t PACK_HEADER_SIZE = 8;
constexpr uint32_t PACK_TEXTURE_FIELDS_SIZE = 12;  // name offset, data offset, data size
constexpr uint32_t PACK_CROP_RECORD_SIZE = 32;
constexpr uint64_t PACK_FILE_MAX = 512ull << 20;
constexpr uint32_t CROP_TEXT_MAX = 255;

struct CropEntry {
    char* name;          // heap copy, shared by the crops of one chunk
    char* texture_name;  // the TextureEntry it lies on, by name (a copy, as the name)
    uint32_t hash;       // name_hash of the name, as stored in the pack
    uint32_t aux;        // carried, not interpreted
    float u, v;          // top-left corner in texture coordinates
    float du, dv;        // extent in texture coordinates
    CropEntry* next;
};

// Reads ".\<data folder>texture\<name>" with PACK_KEY, the data folder being the running
// program's ("data\" unless its description says otherwise, app/program.h), beside the
// executable once the program runs. Nothing happens for a path that does not fit 260 bytes.
void texture_pack_load(const char* name);
// Reads one pack file; a missing file does nothing. Damaged chunks are skipped whole.
void texture_pack_read(const char* path, uint32_t key);

// What the reader made of one chunk.
enum PackChunkVerdict : int32_t {
    PACK_CHUNK_TEXTURE,         // its texture registered
    PACK_CHUNK_CROPS,           // its crops listed
    PACK_CHUNK_UNKNOWN_KIND,    // a tag of no kind: the next header is read right after it
    PACK_CHUNK_PAST_END,        // its body reaches past the end of the file: reading ends
    PACK_CHUNK_UNREAD,          // no memory for its body, or the body could not be read
    PACK_CHUNK_FIELDS_CUT,      // the body is shorter than its fixed fields
    PACK_CHUNK_DATA_OUTSIDE,    // the image data reaches outside the body
    PACK_CHUNK_NAME_OUTSIDE,    // the texture name does not end inside the body
    PACK_CHUNK_NOT_IMAGE,       // the image does not load
    PACK_CHUNK_COUNT_OUTSIDE,   // the crop records do not fit the body
    PACK_CHUNK_TEXT_OUTSIDE,    // a crop text does not end inside the body within CROP_TEXT_MAX
};

struct PackChunkReport {
    uint64_t offset;           // of the chunk's header in the file
    uint32_t kind;             // the tag with the key taken off
    uint32_t size;             // the body size its header gives
    PackChunkVerdict verdict;
    const uint8_t* data;       // a texture chunk inside its body: the image, unscrambled
    uint32_t data_size;        //   (valid during the call only)
    TextureEntry* texture;     // PACK_CHUNK_TEXTURE: the entry registered
    CropEntry* crops;          // PACK_CHUNK_CROPS: the first crop listed, followed on the
    uint32_t crop_count;       //   crop list by the others of crop_count
    uint32_t record_count;     // a crop chunk's records (fewer are listed when memory runs out)
};

struct PackReadEnd {
    int32_t opened;     // 0: no such regular file, or it could not be opened
    int32_t too_large;  // 1: larger than PACK_FILE_MAX, refused unread
    uint64_t size;      // the file's length
    uint64_t unread;    // bytes at the end never read as chunks (a cut header, or what a
                        // body past the end left)
};

using PackChunkFn = void (*)(const PackChunkReport& report, void* context);

// texture_pack_read that hands each chunk header, in file order, to report once the chunk
// has been dealt with, and says how the reading ended.
PackReadEnd texture_pack_read_reported(const char* path, uint32_t key, PackChunkFn report,
                                       void* context);
// The reader's words for a verdict ("texture registered", "image data outside the body").
const char* pack_chunk_verdict_text(PackChunkVerdict verdict);

// Scrambles (or, being its own inverse, unscrambles) the data bytes of one texture chunk.
void pack_scramble(uint8_t* data, size_t size, uint32_t key);

// Appends a crop with copies of both texts; none when memory runs out.
CropEntry* crop_add(const char* name, const char* texture_name, uint32_t hash, uint32_t aux,
                    float u, float v, float du, float dv);
// The oldest crop of that name (case-sensitive) whose stored hash is the name's; or none.
CropEntry* crop_find(const char* name);
// Frees every crop and empties the list (the registry's start does this).
void crop_table_release();
// Gives the sprite the crop's texture, its texture rectangle and its size in texels; the
// sprite stays unchanged for no crop or a texture that is not registered.
void crop_apply(Sprite* sprite, const CropEntry* crop);
void crop_apply_by_name(Sprite* sprite, const char* name);
