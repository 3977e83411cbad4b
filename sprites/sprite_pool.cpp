#include "sprites/sprite_pool.h"

SpritePool& sprite_pool() { static SpritePool instance{}; return instance; }
SpriteKind& sprite_kind(int32_t) { static SpriteKind instance{}; return instance; }
OwnerHandleTable& owner_handle_table() { static OwnerHandleTable instance{}; return instance; }
void sprite_system_reset() {}
void sprite_system_init() {}
void sprite_system_shutdown() {}
int32_t sprite_used_count() { return 0; }
int32_t sprite_update_count() { return 0; }
int32_t sprite_frame_count() { return 0; }
Sprite* sprite_alloc(int32_t) { return nullptr; }
void sprite_free(Sprite*) {}
void sprite_free_owned(int32_t) {}
int32_t sprite_kind_register(SpriteBatchDrawFn, SpriteInitFn, SpriteReleaseFn, SpriteSortBitsFn, int32_t) { return 0; }
void sprite_set_kind(Sprite*, int32_t) {}
int32_t quad_kind_id() { return 0; }
void quad_kind_id_set(int32_t) {}
void sprite_set_layer(Sprite*, uint8_t) {}
void layer_list_push(Sprite*, uint8_t) {}
void layer_list_remove(Sprite*) {}
void sprite_set_update(Sprite*, SpriteUpdateFn) {}
void sprite_mark_transient(Sprite*) {}
void sprite_update_all() {}
void sprite_release_transients() {}
void update_list_add(Sprite*) {}
void update_list_remove(Sprite*) {}
int32_t owner_handle_alloc() { return 0; }
void owner_handle_free(int32_t) {}
void owner_handle_keep(int32_t) {}
void owner_handles_sweep() {}
int32_t owner_handle_count() { return 0; }
void owner_handles_clear() {}
