// Attribute setters on the quad layout of a sprite's data area, and the two spawn
// operations that make fully configured one-frame quad sprites.
#pragma once

#include <cstdint>

#include "sprites/sprite_pool.h"

// Plain writes into a sprite's quad data, plus two spawns that chain them. A spawn takes a sprite
// from the pool, sets its kind before touching a quad field, then marks it transient and places it
// on its layer last. It returns null when the pool has no free sprite.
struct TextureEntry;

void sprite_set_position(Sprite* sprite, float x, float y);
void sprite_set_size(Sprite* sprite, float width, float height);
void sprite_set_tex_rect(Sprite* sprite, float left, float top, float right, float bottom);
void sprite_set_pivot(Sprite* sprite, float pivot_x, float pivot_y);
void sprite_set_scale(Sprite* sprite, float scale_x, float scale_y);
void sprite_set_angle(Sprite* sprite, float radians);
void sprite_set_color(Sprite* sprite, uint32_t color);
void sprite_set_texture_entry(Sprite* sprite, TextureEntry* texture);
TextureEntry* sprite_texture_entry(Sprite* sprite);
// Null changes nothing. Otherwise the size becomes the texture's own and the texture rectangle 0
// to 1, so a custom size or rectangle must be set after this call.
void sprite_set_texture(Sprite* sprite, TextureEntry* texture);
void sprite_set_blend(Sprite* sprite, int32_t source, int32_t destination);
void sprite_set_drawable(Sprite* sprite);

Sprite* sprite_spawn_textured(TextureEntry* texture, uint32_t color, float x, float y,
                              float pivot_x, float pivot_y, float scale_x, float scale_y,
                              uint8_t layer);
Sprite* sprite_spawn_rect(uint32_t color, float x, float y, float width, float height,
                          float pivot_x, float pivot_y, float scale_x, float scale_y,
                          uint8_t layer);
