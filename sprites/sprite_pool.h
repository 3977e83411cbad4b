// The sprite pool: 5120 static records on intrusive lists (free, used, nine layers,
// update), the kind table of callbacks, the per-frame update and end-of-frame release
// passes, and the owner handle table. New list members always join at the head.
// Layers run from 0 (the front) to 8 (the back). A sprite is the allocator's until it is
// freed: by sprite_free, by its update callback returning nonzero, by the end-of-frame
// pass when it is marked transient (as every spawned sprite is), with its owner handle, or
// dropped without callbacks by sprite_system_reset at every change of top-level scene.
// Nothing here touches the heap; a full pool or table refuses with none or 0.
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

// Callbacks: an update returns nonzero to free its sprite; a release runs as the sprite is
// freed; a kind's batch draw gets a run of sprites of one key, inside the device scene; its
// init runs when the kind is set; its sort bits become bits 0 to 15 of the frame's key.
using SpriteUpdateFn = int32_t (*)(Sprite* sprite);
using SpriteReleaseFn = void (*)(Sprite* sprite);
using SpriteBatchDrawFn = void (*)(Sprite** sprites, int32_t count);
using SpriteInitFn = void (*)(Sprite* sprite);
using SpriteSortBitsFn = uint16_t (*)(Sprite* sprite);

// The fields each per-frame pass reads (flags, keys, layer and update links, the update
// callback) share the first cache line of a 64-byte aligned record.
struct alignas(64) Sprite {
    uint32_t flags;     // SPRITE_* bits; the group (bits 4-6) is written here directly
    uint8_t kind;       // 0: none, else a registered kind's id
    uint8_t layer;      // 0 (front) to 8 (back)
    uint32_t sort_key;  // this frame's key: layer << 24 | kind << 20 | the kind's sort bits
    int32_t owner;      // owner handle given to sprite_alloc; 0: none
    uint32_t base_key;  // layer << 24 | kind << 20
    Sprite* layer_prev;
    Sprite* layer_next;
    Sprite* update_prev;
    Sprite* update_next;
    SpriteUpdateFn on_update;
    SpriteReleaseFn on_release;  // set directly by whoever allocated the sprite
    Sprite* pool_prev;
    Sprite* pool_next;
    alignas(8) uint8_t data[SPRITE_DATA_SIZE];  // the kind's layout (quad: sprites/quad_kind.h)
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

// The pool, the kind table (ids 0 to 15) and the owner handle table themselves.
SpritePool& sprite_pool();
SpriteKind& sprite_kind(int32_t id);
OwnerHandleTable& owner_handle_table();

// Drops every sprite without release callbacks, empties the draw list and the owner
// handles and shows every group; kinds stay registered. The scene runner calls it at start
// and whenever a top-level scene finishes.
void sprite_system_reset();
// Clear the kind table too, then reset: graphics start-up (the quad kind then registers as
// id 1) and shutdown.
void sprite_system_init();
void sprite_system_shutdown();
// Sprites allocated now, sprites on the update list, update passes since the last reset.
int32_t sprite_used_count();
int32_t sprite_update_count();
int32_t sprite_frame_count();

// A zeroed sprite: no kind, layer 0, not drawable, tagged with the owner handle (0: none).
// None when all SPRITE_MAX sprites are in use.
Sprite* sprite_alloc(int32_t owner);
// Runs the sprite's on_release, then its kind's release, and gives the record back to the
// pool; none or a sprite already free is ignored, so freeing twice is harmless.
void sprite_free(Sprite* sprite);
// Frees every allocated sprite of that owner handle; 0 frees nothing.
void sprite_free_owned(int32_t owner);

// A kind of one's own: callbacks (any may be none) for sprites whose data uses data_size
// bytes of the data area. The new id, 1 to 15, lowest free first; 0 when data_size is above
// SPRITE_KIND_DATA_MAX or every id is taken.
int32_t sprite_kind_register(SpriteBatchDrawFn batch_draw, SpriteInitFn init,
                             SpriteReleaseFn release, SpriteSortBitsFn sort_bits,
                             int32_t data_size);
// Sets the kind once (a sprite that has one keeps it) and runs the kind's init, which for
// the quad kind writes its defaults and moves the sprite to layer 6.
void sprite_set_kind(Sprite* sprite, int32_t kind);
// The quad kind's id: 1 from graphics start-up on, 0 before; its registration sets it.
int32_t quad_kind_id();
void quad_kind_id_set(int32_t id);

// Puts the sprite at the head of a layer's list, 0 (front) to 8 (back), unchecked; both keys
// take the layer in their top byte.
void sprite_set_layer(Sprite* sprite, uint8_t layer);
// The two list steps of sprite_set_layer; push leaves the sprite's layer field as it is.
void layer_list_push(Sprite* sprite, uint8_t layer);
void layer_list_remove(Sprite* sprite);

// Runs the callback once a frame, before drawing, until it returns nonzero, which frees the
// sprite; a callback of none is ignored.
void sprite_set_update(Sprite* sprite, SpriteUpdateFn callback);
// The sprite is freed by the end of this frame, after it has been drawn.
void sprite_mark_transient(Sprite* sprite);
// The two passes graphics_frame runs: the update callbacks before the frame is drawn, and
// after the present, the freeing of every transient sprite.
void sprite_update_all();
void sprite_release_transients();
// The update list's own steps; adding a sprite that is on it already does nothing.
void update_list_add(Sprite* sprite);
void update_list_remove(Sprite* sprite);

// The lowest free owner handle, 1 to 8191; 0 when all are in use.
int32_t owner_handle_alloc();
// Gives the handle back; its sprites stay allocated (sprite_free_owned frees them).
void owner_handle_free(int32_t handle);
// Keeps an allocated handle out of owner_handles_sweep.
void owner_handle_keep(int32_t handle);
// Gives back every allocated handle that is not kept, freeing its sprites.
void owner_handles_sweep();
// Handles in use.
int32_t owner_handle_count();
// Frees every handle without freeing sprites (sprite_system_reset does this).
void owner_handles_clear();
