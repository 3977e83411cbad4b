// The frame's draw list: drawable sprites of visible groups gathered from layer 8 down
// to layer 0, each sorted layer in descending key order, dispatched to the kinds in runs
// of equal keys. Layer 8 is the back, layer 0 the front; each entry is drawn over the ones
// before it. Within a layer a larger key lies behind: a kind of higher id behind a lower
// one, a larger sort-bits value further back. Sprites of equal key (all quads of a layer
// share one) keep their order only in a layer of at most 11: the one put on the layer last
// is drawn first, behind the others; past 11 their order is the sort's own. Sprites that
// must stack in a set order go on different layers or get a kind's sort bits.
#pragma once

#include <cstdint>

#include "sprites/sprite_pool.h"

#define DRAW_SORT_THRESHOLD 10
#define DRAW_SORT_STACK 2560

struct DrawList {
    int32_t count;
    Sprite* entries[SPRITE_MAX];
};

// This frame's list: count entries in draw order, back to front.
DrawList& draw_list();
// Empties the list (sprite_system_reset does).
void draw_list_clear();
// Gathers the frame's list (the frame does, before it clears). A layer is sorted, keys
// refreshed from the base key and the kind's sort bits, when the sprite at the head of its
// list has a nonzero key, as every quad sprite has; otherwise it is taken in list order.
void draw_list_build();
// Hands each run of equal keys whose first sprite lies on a layer in [first, last] to its
// kind's batch_draw, in list order; the frame calls it with (0, 8) inside the scene.
void draw_list_render_layers(int32_t first, int32_t last);
// As draw_list_render_layers over all layers, with runs formed on the low 24 key bits, so
// that a run may span layers. The frame does not call it.
void draw_list_render_all();
// Shows (nonzero) or hides (0) the sprites of group 0 to 7 (flag bits 4 to 6) from the next
// build on; after a reset every group is visible.
void sprite_group_set_visible(int32_t group, int32_t visible);
void sprite_groups_set_visible(int32_t visible);  // all eight groups
// Append the drawable sprites of visible groups of one layer's list, from its head, to out;
// the sorted form refreshes their keys and sorts them. Both return how many were appended.
int32_t layer_gather_sorted(Sprite* head, Sprite** out);
int32_t layer_gather(Sprite* head, Sprite** out);
