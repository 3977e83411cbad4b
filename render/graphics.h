// The one Direct3D 9 device and the fixed order of every frame: sprite update, draw-list
// build, clear, sprite layers 0 to 8, text overlay, optional screenshot, present, and
// the end-of-frame sprite release. A lost device is reset with the kept parameters.
// The device, its held render target, the overlay font and the frame text buffer live from
// graphics_init to graphics_shutdown; nothing is made again around a reset.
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

// The device's record.
GraphicsState& graphics_state();
// At start-up (app_startup calls it): the frame text buffer; the device for the window with
// a back buffer of width x height pixels (signs dropped), full screen when the settings'
// FULLSCREEN is nonzero; the texture registry and the overlay font; the sprite system with
// the quad kind. When Direct3D cannot start, show_fatal ends the process.
void graphics_init(HWND window, int32_t width, int32_t height);
// In order: the sprite system, the frame text buffer, the font and every texture, the device.
void graphics_shutdown();
// One frame, after the scene's update: the sprites' update pass; a reset when the device can
// be reset; the draw list built; clear; the sprites back to front; the text overlay, drawn
// and emptied; a requested screenshot; present; then every transient sprite freed.
void graphics_frame();
// The frame text buffer (render/text.h; FRAME_TEXT_BUFFER_SIZE bytes): what is printed there
// during an update is drawn over every sprite by that frame, then forgotten.
int32_t frame_text_buffer();
// The device, borrowed (never released by callers), from graphics_init to graphics_shutdown.
IDirect3DDevice9* graphics_device();
// The colour (ARGB) every frame is cleared to, made opaque; opaque black until set.
void graphics_set_clear_color(D3DCOLOR color);
