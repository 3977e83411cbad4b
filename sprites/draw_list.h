// The frame's draw list: drawable sprites of visible groups gathered from layer 8 down
// to layer 0, each sorted layer in descending key order, dispatched to the kinds in runs
// of equal keys. Layer 8 is the back, layer 0 the front.
#pragma once

#include <cstdint>

#include "sprites/sprite_pool.h"

#define DRAW_SORT_THRESHOLD 10
#define DRAW_SORT_STACK 2560

struct DrawList {
    int32_t count;
    Sprite* entries[SPRITE_MAX];
};

DrawList& draw_list();
void draw_list_clear();
void draw_list_build();
void draw_list_render_layers(int32_t first, int32_t last);
void draw_list_render_all();
void sprite_group_set_visible(int32_t group, int32_t visible);
void sprite_groups_set_visible(int32_t visible);
int32_t layer_gather_sorted(Sprite* head, Sprite** out);
int32_t layer_gather(Sprite* head, Sprite** out);
