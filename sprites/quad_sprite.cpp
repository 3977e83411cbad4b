#include "sprites/quad_sprite.h"

void sprite_set_position(Sprite*, float, float) {}
void sprite_set_size(Sprite*, float, float) {}
void sprite_set_tex_rect(Sprite*, float, float, float, float) {}
void sprite_set_pivot(Sprite*, float, float) {}
void sprite_set_scale(Sprite*, float, float) {}
void sprite_set_angle(Sprite*, float) {}
void sprite_set_color(Sprite*, uint32_t) {}
void sprite_set_texture_entry(Sprite*, TextureEntry*) {}
TextureEntry* sprite_texture_entry(Sprite*) { return nullptr; }
void sprite_set_texture(Sprite*, TextureEntry*) {}
void sprite_set_blend(Sprite*, int32_t, int32_t) {}
void sprite_set_drawable(Sprite*) {}
Sprite* sprite_spawn_textured(TextureEntry*, uint32_t, float, float, float, float, float, float, uint8_t) { return nullptr; }
Sprite* sprite_spawn_rect(uint32_t, float, float, float, float, float, float, float, float, uint8_t) { return nullptr; }
