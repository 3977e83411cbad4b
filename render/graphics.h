// The one Direct3D 9 device and the fixed order of every frame: sprite update, draw-list
// build, clear, sprite layers 0 to 8, text overlay, optional screenshot, present, and
// the end-of-frame sprite release. A lost device is reset with the kept parameters.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

#define GRAPHICS_PATH_SIZE 260
#define FRAME_TEXT_BUFFER_SIZE 65536

struct GraphicsState {
    IDirect3D9* d3d;
    IDirect3DDevice9* device;
    D3DPRESENT_PARAMETERS present_params;
    uint32_t behavior_flags;
    D3DCAPS9 caps;
    IDirect3DSurface9* render_target;
    int32_t screenshot_pending;
    char screenshot_dir[GRAPHICS_PATH_SIZE];
    D3DCOLOR clear_color;
    int32_t fullscreen;
};

GraphicsState& graphics_state();
void graphics_init(HWND window, int32_t width, int32_t height);
void graphics_shutdown();
void graphics_frame();
int32_t frame_text_buffer();
IDirect3DDevice9* graphics_device();
void graphics_set_clear_color(D3DCOLOR color);
