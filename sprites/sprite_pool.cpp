// The sprite pool, its intrusive lists, the kind table and the owner handle table.
// Every list is doubly linked, ends in null and takes new members at its head; after a
// reset the free list holds the records in index order. All storage is static: nothing
// here touches the heap, and a full pool or table refuses without changing anything.
#include "sprites/sprite_pool.h"

#include <cstring>

#include "sprites/draw_list.h"

// A sprite leaves the free list for the used list and layer 0, and may later join the update list;
// freeing runs its release callbacks, then unlinks it from each of them. sprite_set_kind ties it
// to a row of g_kinds, whose init and release act on it. An owner handle lets a group of sprites
// be freed together, either directly or by the sweep of handles that were not kept. Flag bits
// record allocation and update-list membership, so a repeated free or add does nothing.
static SpritePool g_pool;
static SpriteKind g_kinds[SPRITE_KIND_SLOTS];
static OwnerHandleTable g_owners;
static int32_t g_quad_kind_id;

SpritePool& sprite_pool() { return g_pool; }
SpriteKind& sprite_kind(int32_t id) { return g_kinds[id]; }
OwnerHandleTable& owner_handle_table() { return g_owners; }

// GCC expands a constant-size clear of a record into `rep stos`, several times slower at
// this size than the C library's vector memset; keeping the size out of sight makes it
// call the library.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noipa))
#endif
static void clear_record(void* record, size_t size) {
    std::memset(record, 0, size);
}

// Sprites still in use are wiped without their release callbacks. g_kinds is left alone here, so
// registered kinds outlive a reset; init and shutdown clear it themselves.
void sprite_system_reset() {
    std::memset(&g_pool, 0, sizeof(g_pool));
    draw_list_clear();
    // Chains the records through the pool links: record 0 has no predecessor, record 5119 no
    // successor.
    for (int32_t i = 0; i < SPRITE_MAX; ++i) {
        Sprite& s = g_pool.sprites[i];
        s.pool_prev = i > 0 ? &g_pool.sprites[i - 1] : nullptr;
        s.pool_next = i + 1 < SPRITE_MAX ? &g_pool.sprites[i + 1] : nullptr;
    }
    g_pool.free_head = &g_pool.sprites[0];
    owner_handles_clear();
}

void sprite_system_init() {
    std::memset(g_kinds, 0, sizeof(g_kinds));
    sprite_system_reset();
}

void sprite_system_shutdown() {
    std::memset(g_kinds, 0, sizeof(g_kinds));
    sprite_system_reset();
}

int32_t sprite_used_count() { return g_pool.used_count; }
int32_t sprite_update_count() { return g_pool.update_count; }
int32_t sprite_frame_count() { return g_pool.frame_count; }

// Moves the head of the free list to the head of the used list. The sprite comes back zeroed, with
// kind 0, so sprite_set_kind will still accept a kind for it.
Sprite* sprite_alloc(int32_t owner) {
    Sprite* s = g_pool.free_head;
    if (s == nullptr) return nullptr;
    g_pool.free_head = s->pool_next;
    if (g_pool.free_head != nullptr) g_pool.free_head->pool_prev = nullptr;

    // The clear wipes pool_next too, so the free head must already have moved on.
    clear_record(s, sizeof(*s));
    s->pool_next = g_pool.used_head;
    if (g_pool.used_head != nullptr) g_pool.used_head->pool_prev = s;
    g_pool.used_head = s;

    s->flags = SPRITE_ALLOCATED;
    s->owner = owner;
    // Layer 0 matches the zeroed layer field, which layer_list_remove later uses to find the right
    // head.
    layer_list_push(s, 0);
    g_pool.used_count += 1;
    return s;
}

// Null and already freed sprites are ignored. The sprite's own callback runs first, then its
// kind's, both while the sprite is still linked and its data intact. The allocated flag is still
// set then, so a callback must not free its own sprite: that would enter the callback again.
void sprite_free(Sprite* sprite) {
    if (sprite == nullptr || (sprite->flags & SPRITE_ALLOCATED) == 0) return;
    if (sprite->on_release != nullptr) sprite->on_release(sprite);
    SpriteReleaseFn kind_release = g_kinds[sprite->kind].release;
    if (kind_release != nullptr) kind_release(sprite);
    layer_list_remove(sprite);
    update_list_remove(sprite);
    sprite->flags &= ~SPRITE_ALLOCATED;

    // No predecessor means the sprite is the used list's head, so the head itself must move.
    if (sprite->pool_prev != nullptr) {
        sprite->pool_prev->pool_next = sprite->pool_next;
    } else {
        g_pool.used_head = sprite->pool_next;
    }
    if (sprite->pool_next != nullptr) sprite->pool_next->pool_prev = sprite->pool_prev;

    sprite->pool_prev = nullptr;
    sprite->pool_next = g_pool.free_head;
    if (g_pool.free_head != nullptr) g_pool.free_head->pool_prev = sprite;
    g_pool.free_head = sprite;
    g_pool.used_count -= 1;
}

// Owner 0 stands for no owner, as the spawns pass it, so it must not match here.
void sprite_free_owned(int32_t owner) {
    if (owner == 0) return;
    Sprite* s = g_pool.used_head;
    while (s != nullptr) {
        // Read before the free, which relinks pool_next into the free list.
        Sprite* next = s->pool_next;
        if (s->owner == owner) sprite_free(s);
        s = next;
    }
}

// Takes the lowest unused slot from 1 to 15. Slot 0 is never handed out, so 0 can report a full
// table or a data size above 256. The size is only checked, not stored.
int32_t sprite_kind_register(SpriteBatchDrawFn batch_draw, SpriteInitFn init,
                             SpriteReleaseFn release, SpriteSortBitsFn sort_bits,
                             int32_t data_size) {
    if (data_size > SPRITE_KIND_DATA_MAX) return 0;
    for (int32_t id = 1; id < SPRITE_KIND_SLOTS; ++id) {
        SpriteKind& k = g_kinds[id];
        if (k.in_use != 0) continue;
        k.batch_draw = batch_draw;
        k.init = init;
        k.release = release;
        k.sort_bits = sort_bits;
        k.in_use = 1;
        return id;
    }
    return 0;
}

// The first kind sticks: a sprite with a nonzero kind is left as it is. The init callback runs
// before the kind enters bits 20 to 23 of base_key, where kind 3 gives 0x00300000.
void sprite_set_kind(Sprite* sprite, int32_t kind) {
    if (sprite->kind != 0) return;
    sprite->kind = static_cast<uint8_t>(kind);
    SpriteInitFn init = g_kinds[sprite->kind].init;
    if (init != nullptr) init(sprite);
    sprite->base_key = (sprite->base_key & ~0x00F00000u) | (static_cast<uint32_t>(kind) << 20);
}

int32_t quad_kind_id() { return g_quad_kind_id; }
void quad_kind_id_set(int32_t id) { g_quad_kind_id = id; }

// The removal must come before the layer field changes, because it looks up the old list's head by
// that field. Layer 2 puts 0x02000000 in the key's top byte. The layer must be below 9, the number
// of list heads.
void sprite_set_layer(Sprite* sprite, uint8_t layer) {
    layer_list_remove(sprite);
    layer_list_push(sprite, layer);
    sprite->layer = layer;
    sprite->base_key = (sprite->base_key & ~0xFF000000u) | (static_cast<uint32_t>(layer) << 24);
    sprite->sort_key = sprite->base_key;
}

// Links only; the caller keeps the sprite's layer field in step with the list.
void layer_list_push(Sprite* sprite, uint8_t layer) {
    Sprite* head = g_pool.layer_head[layer];
    sprite->layer_next = head;
    sprite->layer_prev = nullptr;
    if (head != nullptr) head->layer_prev = sprite;
    g_pool.layer_head[layer] = sprite;
}

void layer_list_remove(Sprite* sprite) {
    if (sprite->layer_prev != nullptr) {
        sprite->layer_prev->layer_next = sprite->layer_next;
    } else {
        g_pool.layer_head[sprite->layer] = sprite->layer_next;
    }
    if (sprite->layer_next != nullptr) sprite->layer_next->layer_prev = sprite->layer_prev;
}

void sprite_set_update(Sprite* sprite, SpriteUpdateFn callback) {
    if (callback == nullptr) return;
    sprite->on_update = callback;
    update_list_add(sprite);
}

// Clears both release bits before setting the transient one. The sprite must join the update list
// because sprite_release_transients walks only that list.
void sprite_mark_transient(Sprite* sprite) {
    sprite->flags = (sprite->flags & ~SPRITE_RELEASE_MASK) | SPRITE_TRANSIENT;
    update_list_add(sprite);
}

// A nonzero result from the callback frees the sprite. The successor is read beforehand, so a
// callback must not free the next sprite in the list. Sprites added during the pass join at the
// head, behind the walk, and wait for the next one.
void sprite_update_all() {
    Sprite* s = g_pool.update_head;
    while (s != nullptr) {
        Sprite* next = s->update_next;
        if (s->on_update != nullptr && s->on_update(s) != 0) sprite_free(s);
        s = next;
    }
    g_pool.frame_count += 1;
}

void sprite_release_transients() {
    Sprite* s = g_pool.update_head;
    while (s != nullptr) {
        Sprite* next = s->update_next;
        if ((s->flags & SPRITE_RELEASE_MASK) != 0) sprite_free(s);
        s = next;
    }
}

void update_list_add(Sprite* sprite) {
    if ((sprite->flags & SPRITE_ON_UPDATE_LIST) != 0) return;
    Sprite* head = g_pool.update_head;
    sprite->update_next = head;
    sprite->update_prev = nullptr;
    if (head != nullptr) head->update_prev = sprite;
    g_pool.update_head = sprite;
    sprite->flags |= SPRITE_ON_UPDATE_LIST;
    g_pool.update_count += 1;
}

// The flag check keeps a sprite that was never added from being taken for the head, since its
// update_prev is null as well.
void update_list_remove(Sprite* sprite) {
    if ((sprite->flags & SPRITE_ON_UPDATE_LIST) == 0) return;
    if (sprite->update_prev == nullptr) {
        g_pool.update_head = sprite->update_next;
    } else {
        sprite->update_prev->update_next = sprite->update_next;
    }
    if (sprite->update_next != nullptr) sprite->update_next->update_prev = sprite->update_prev;
    sprite->flags &= ~SPRITE_ON_UPDATE_LIST;
    g_pool.update_count -= 1;
}

// Hands out the lowest free handle; 0 means that the table is full.
int32_t owner_handle_alloc() {
    for (int32_t h = 1; h < OWNER_HANDLE_SLOTS; ++h) {
        if (g_owners.flags[h] != 0) continue;
        g_owners.flags[h] = OWNER_HANDLE_ALLOCATED;
        g_owners.count += 1;
        return h;
    }
    return 0;
}

// Frees the handle alone; sprites carrying it as owner stay in use.
void owner_handle_free(int32_t handle) {
    if (handle == 0 || g_owners.flags[handle] == 0) return;
    g_owners.flags[handle] = 0;
    g_owners.count -= 1;
}

void owner_handle_keep(int32_t handle) {
    if ((g_owners.flags[handle] & OWNER_HANDLE_ALLOCATED) != 0) {
        g_owners.flags[handle] |= OWNER_HANDLE_KEPT;
    }
}

// Frees each allocated handle without the kept bit, along with its sprites. The kept bit is not
// cleared, so one owner_handle_keep protects a handle from later sweeps until it is freed or the
// table is cleared. The sprites go first, while the handle still counts as taken and cannot be
// handed out again.
void owner_handles_sweep() {
    for (int32_t h = 1; h < OWNER_HANDLE_SLOTS; ++h) {
        uint8_t f = g_owners.flags[h];
        if ((f & OWNER_HANDLE_ALLOCATED) == 0 || (f & OWNER_HANDLE_KEPT) != 0) continue;
        sprite_free_owned(h);
        g_owners.flags[h] = 0;
        g_owners.count -= 1;
    }
}

int32_t owner_handle_count() { return g_owners.count; }

void owner_handles_clear() { std::memset(&g_owners, 0, sizeof(g_owners)); }
