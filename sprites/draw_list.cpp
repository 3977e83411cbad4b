#include "sprites/draw_list.h"

DrawList& draw_list() { static DrawList instance{}; return instance; }
void draw_list_clear() {}
void draw_list_build() {}
void draw_list_render_layers(int32_t, int32_t) {}
void draw_list_render_all() {}
void sprite_group_set_visible(int32_t, int32_t) {}
void sprite_groups_set_visible(int32_t) {}
int32_t layer_gather_sorted(Sprite*, Sprite**) { return 0; }
int32_t layer_gather(Sprite*, Sprite**) { return 0; }
