#include "sprites/quad_kind.h"

QuadSpriteData* quad_data(Sprite*) { return nullptr; }
void quad_tables_init() {}
const uint16_t* quad_index_table() { return nullptr; }
QuadVertex* quad_vertex_table() { return nullptr; }
void quad_kind_register() {}
void quad_init(Sprite*) {}
uint16_t quad_sort_bits(Sprite*) { return 0; }
void quad_batch_draw(Sprite**, int32_t) {}
void quad_build_vertices(const QuadSpriteData&, QuadVertex*) {}
