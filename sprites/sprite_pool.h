// The sprite pool: 5120 static records on intrusive lists (free, used, nine layers,
// update), the kind table of callbacks, the per-frame update and end-of-frame release
// passes, and the owner handle table. New list members always join at the head.
#pragma once

#include <cstdint>

#define SPRITE_MAX 5120
#define SPRITE_LAYERS 9
#define SPRITE_KIND_SLOTS 16
#define SPRITE_DATA_SIZE 512
#define SPRITE_KIND_DATA_MAX 256
#define OWNER_HANDLE_SLOTS 8192
#define SPRITE_GROUPS 8

#define SPRITE_ALLOCATED 0x01u
#define SPRITE_RELEASE_MASK 0x06u
#define SPRITE_TRANSIENT 0x04u
#define SPRITE_DRAWABLE 0x08u
#define SPRITE_GROUP_MASK 0x70u
#define SPRITE_GROUP_SHIFT 4
#define SPRITE_ON_UPDATE_LIST 0x80u

#define OWNER_HANDLE_ALLOCATED 0x01u
#define OWNER_HANDLE_KEPT 0x02u

struct Sprite;

using SpriteUpdateFn = int32_t (*)(Sprite* sprite);
using SpriteReleaseFn = void (*)(Sprite* sprite);
using SpriteBatchDrawFn = void (*)(Sprite** sprites, int32_t count);
using SpriteInitFn = void (*)(Sprite* sprite);
using SpriteSortBitsFn = uint16_t (*)(Sprite* sprite);

// The fields each per-frame pass reads (flags, keys, layer and update links, the update
// callback) share the first cache line of a 64-byte aligned record.
struct alignas(64) Sprite {
    uint32_t flags;
    uint8_t kind;
    uint8_t layer;
    uint32_t sort_key;
    int32_t owner;
    uint32_t base_key;
    Sprite* layer_prev;
    Sprite* layer_next;
    Sprite* update_prev;
    Sprite* update_next;
    SpriteUpdateFn on_update;
    SpriteReleaseFn on_release;
    Sprite* pool_prev;
    Sprite* pool_next;
    alignas(8) uint8_t data[SPRITE_DATA_SIZE];
};

struct SpritePool {
    Sprite sprites[SPRITE_MAX];
    Sprite* free_head;
    Sprite* used_head;
    Sprite* update_head;
    Sprite* layer_head[SPRITE_LAYERS];
    int32_t frame_count;
    int32_t used_count;
    int32_t update_count;
    int32_t group_hidden[SPRITE_GROUPS];
};

struct SpriteKind {
    int32_t in_use;
    SpriteBatchDrawFn batch_draw;
    SpriteInitFn init;
    SpriteReleaseFn release;
    SpriteSortBitsFn sort_bits;
};

struct OwnerHandleTable {
    int32_t count;
    uint8_t flags[OWNER_HANDLE_SLOTS];
};

SpritePool& sprite_pool();
SpriteKind& sprite_kind(int32_t id);
OwnerHandleTable& owner_handle_table();

void sprite_system_reset();
void sprite_system_init();
void sprite_system_shutdown();
int32_t sprite_used_count();
int32_t sprite_update_count();
int32_t sprite_frame_count();

Sprite* sprite_alloc(int32_t owner);
void sprite_free(Sprite* sprite);
void sprite_free_owned(int32_t owner);

int32_t sprite_kind_register(SpriteBatchDrawFn batch_draw, SpriteInitFn init,
                             SpriteReleaseFn release, SpriteSortBitsFn sort_bits,
                             int32_t data_size);
void sprite_set_kind(Sprite* sprite, int32_t kind);
int32_t quad_kind_id();
void quad_kind_id_set(int32_t id);

void sprite_set_layer(Sprite* sprite, uint8_t layer);
void layer_list_push(Sprite* sprite, uint8_t layer);
void layer_list_remove(Sprite* sprite);

void sprite_set_update(Sprite* sprite, SpriteUpdateFn callback);
void sprite_mark_transient(Sprite* sprite);
void sprite_update_all();
void sprite_release_transients();
void update_list_add(Sprite* sprite);
void update_list_remove(Sprite* sprite);

int32_t owner_handle_alloc();
void owner_handle_free(int32_t handle);
void owner_handle_keep(int32_t handle);
void owner_handles_sweep();
int32_t owner_handle_count();
void owner_handles_clear();
