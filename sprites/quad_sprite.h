// Attribute setters on the quad layout of a sprite's data area, and the two spawn
// operations that make fully configured one-frame quad sprites. Units are those of
// QuadSpriteData (sprites/quad_kind.h): pixels, pivots 0 to 1 of the size, scale factors on
// the size, radians, ARGB colours, texture coordinates 0 to 1. The setters check neither
// the pointer nor the kind: they take an allocated sprite of the quad kind.
#pragma once

#include <cstdint>

#include "sprites/sprite_pool.h"

// Plain writes into a sprite's quad data, plus two spawns that chain them. A spawn takes a sprite
// from the pool, sets its kind before touching a quad field, then marks it transient and places it
// on its layer last. It returns null when the pool has no free sprite.
struct TextureEntry;

void sprite_set_position(Sprite* sprite, float x, float y);  // of the pivot, pixels
void sprite_set_size(Sprite* sprite, float width, float height);  // before scaling, pixels
// The part of the texture shown, in texture coordinates (0 to 1; the whole is 0, 0, 1, 1).
void sprite_set_tex_rect(Sprite* sprite, float left, float top, float right, float bottom);
// The point of the sprite that its position places and that it scales and turns about, as
// fractions of its size: (0, 0) top-left, (0.5, 0.5) centre, (1, 1) bottom-right.
void sprite_set_pivot(Sprite* sprite, float pivot_x, float pivot_y);
// Factors on the size (1: as set); a negative factor mirrors the sprite about its pivot.
void sprite_set_scale(Sprite* sprite, float scale_x, float scale_y);
void sprite_set_angle(Sprite* sprite, float radians);  // positive turns counter-clockwise
void sprite_set_color(Sprite* sprite, uint32_t color);  // ARGB, multiplied with the texture
// The texture alone, size and texture rectangle unchanged. The entry is borrowed: it must
// stay registered (its mark not released) while the sprite is drawn.
void sprite_set_texture_entry(Sprite* sprite, TextureEntry* texture);
TextureEntry* sprite_texture_entry(Sprite* sprite);  // none for a plain rectangle
// The whole texture at its size in texels, which for a loaded file is the image's rounded up
// to powers of two (sprite_set_size with the entry's image size gives the image's own);
// none leaves the sprite as it is. The entry is borrowed, as above.
void sprite_set_texture(Sprite* sprite, TextureEntry* texture);
// Direct3D 9 blend factors (D3DBLEND values) for this sprite alone; the defaults are
// D3DBLEND_SRCALPHA and D3DBLEND_INVSRCALPHA, source over destination by its alpha.
void sprite_set_blend(Sprite* sprite, int32_t source, int32_t destination);
// Lets the draw list take the sprite; nothing takes it back.
void sprite_set_drawable(Sprite* sprite);

// One-frame quad sprites, owned by no one: drawn in this frame and freed by its end, so a
// scene spawns its sprites again in every update. Its attributes may be changed until the
// frame is drawn. None when the pool is full. The textured one shows the whole texture at
// its texel size (as sprite_set_texture) times the scale, tinted by the colour; the plain
// rectangle has the size given. The position places the pivot; layer 0 (front) to 8 (back).
Sprite* sprite_spawn_textured(TextureEntry* texture, uint32_t color, float x, float y,
                              float pivot_x, float pivot_y, float scale_x, float scale_y,
                              uint8_t layer);
Sprite* sprite_spawn_rect(uint32_t color, float x, float y, float width, float height,
                          float pivot_x, float pivot_y, float scale_x, float scale_y,
                          uint8_t layer);
