#include "render/text.h"

TextBuffer& text_buffer_slot(int32_t) { static TextBuffer instance{}; return instance; }
void text_buffers_clear() {}
void text_buffers_release_all() {}
int32_t text_buffer_alloc(int32_t) { return 0; }
void text_buffer_free(int32_t) {}
void text_buffer_rewind(int32_t) {}
uint8_t* text_buffer_data(int32_t) { return nullptr; }
void text_print(int32_t, const char*, ...) {}
void text_print_at(int32_t, int32_t, int32_t, uint32_t, const char*, ...) {}
void text_print_font(int32_t, int32_t, int32_t, int32_t, uint32_t, const char*, ...) {}
void text_print_full(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, const char*, ...) {}
void text_out_color(int32_t, int32_t, uint32_t, const char*, ...) {}
void text_out(int32_t, int32_t, const char*, ...) {}
void font_create(IDirect3DDevice9*) {}
void font_release() {}
ID3DXFont* overlay_font() { return nullptr; }
void text_draw_string(const char*, int32_t, int32_t, uint32_t) {}
void text_draw(IDirect3DDevice9*, int32_t) {}
