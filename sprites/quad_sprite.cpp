// Attribute setters on the quad layout of a sprite's data area, and the spawn operations
// that allocate a quad sprite, configure it in a fixed order and mark it for release at
// the end of the frame. The setters check neither the pointer nor the sprite's kind.
#include "sprites/quad_sprite.h"

#include "resources/texture_registry.h"
#include "sprites/quad_kind.h"

void sprite_set_position(Sprite* sprite, float x, float y) {
    QuadSpriteData* q = quad_data(sprite);
    q->x = x;
    q->y = y;
}

void sprite_set_size(Sprite* sprite, float width, float height) {
    QuadSpriteData* q = quad_data(sprite);
    q->width = width;
    q->height = height;
}

void sprite_set_tex_rect(Sprite* sprite, float left, float top, float right, float bottom) {
    QuadSpriteData* q = quad_data(sprite);
    q->tex_left = left;
    q->tex_top = top;
    q->tex_right = right;
    q->tex_bottom = bottom;
}

void sprite_set_pivot(Sprite* sprite, float pivot_x, float pivot_y) {
    QuadSpriteData* q = quad_data(sprite);
    q->pivot_x = pivot_x;
    q->pivot_y = pivot_y;
}

void sprite_set_scale(Sprite* sprite, float scale_x, float scale_y) {
    QuadSpriteData* q = quad_data(sprite);
    q->scale_x = scale_x;
    q->scale_y = scale_y;
}

void sprite_set_angle(Sprite* sprite, float radians) { quad_data(sprite)->angle = radians; }

void sprite_set_color(Sprite* sprite, uint32_t color) { quad_data(sprite)->color = color; }

void sprite_set_texture_entry(Sprite* sprite, TextureEntry* texture) {
    quad_data(sprite)->texture = texture;
}

TextureEntry* sprite_texture_entry(Sprite* sprite) { return quad_data(sprite)->texture; }

void sprite_set_texture(Sprite* sprite, TextureEntry* texture) {
    if (texture == nullptr) return;
    sprite_set_size(sprite, static_cast<float>(texture->tex_width),
                    static_cast<float>(texture->tex_height));
    sprite_set_tex_rect(sprite, 0.0f, 0.0f, 1.0f, 1.0f);
    quad_data(sprite)->texture = texture;
}

void sprite_set_blend(Sprite* sprite, int32_t source, int32_t destination) {
    QuadSpriteData* q = quad_data(sprite);
    q->src_blend = source;
    q->dst_blend = destination;
}

void sprite_set_drawable(Sprite* sprite) { sprite->flags |= SPRITE_DRAWABLE; }

// Steps shared by both spawns after the size is set: position, pivot, scale, colour,
// drawable, transient mark, layer.
static Sprite* spawn_finish(Sprite* s, uint32_t color, float x, float y, float pivot_x,
                            float pivot_y, float scale_x, float scale_y, uint8_t layer) {
    sprite_set_position(s, x, y);
    sprite_set_pivot(s, pivot_x, pivot_y);
    sprite_set_scale(s, scale_x, scale_y);
    sprite_set_color(s, color);
    sprite_set_drawable(s);
    sprite_mark_transient(s);
    sprite_set_layer(s, layer);
    return s;
}

Sprite* sprite_spawn_textured(TextureEntry* texture, uint32_t color, float x, float y,
                              float pivot_x, float pivot_y, float scale_x, float scale_y,
                              uint8_t layer) {
    Sprite* s = sprite_alloc(0);
    if (s == nullptr) return nullptr;
    sprite_set_kind(s, quad_kind_id());
    sprite_set_texture(s, texture);
    return spawn_finish(s, color, x, y, pivot_x, pivot_y, scale_x, scale_y, layer);
}

Sprite* sprite_spawn_rect(uint32_t color, float x, float y, float width, float height,
                          float pivot_x, float pivot_y, float scale_x, float scale_y,
                          uint8_t layer) {
    Sprite* s = sprite_alloc(0);
    if (s == nullptr) return nullptr;
    sprite_set_kind(s, quad_kind_id());
    sprite_set_size(s, width, height);
    return spawn_finish(s, color, x, y, pivot_x, pivot_y, scale_x, scale_y, layer);
}
