#include "render/graphics.h"

GraphicsState& graphics_state() { static GraphicsState instance{}; return instance; }
void graphics_init(HWND, int32_t, int32_t) {}
void graphics_shutdown() {}
void graphics_frame() {}
int32_t frame_text_buffer() { return 0; }
IDirect3DDevice9* graphics_device() { return nullptr; }
void graphics_set_clear_color(D3DCOLOR) {}
