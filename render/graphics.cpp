// The one Direct3D 9 device and the fixed order of every frame. Device setup tries HAL
// with hardware vertex processing, HAL with software vertex processing, then REF; the
// parameters kept from setup serve every Reset. The device, the held render target and
// the overlay font live from graphics_init to graphics_shutdown; nothing is re-created
// around a Reset. Failing to start Direct3D ends the process through show_fatal.
#include "render/graphics.h"

#include <cstring>

#include "app/perf_clock.h"
#include "app/settings.h"
#include "app/window.h"
#include "render/screenshot.h"
#include "render/text.h"
#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/sprite_pool.h"

// Owns the Direct3D objects in one static GraphicsState and drives each frame through it.
// graphics_init must run first, since the frame code uses the device without testing it. Between
// frames other code only changes the shared state, such as the clear color, a pending screenshot
// or text in the frame text buffer, and the next graphics_frame picks it up. graphics_shutdown
// takes down the sprites and the text buffer before the device.
#define DIRECTX_FATAL_TEXT "DirectX9\x82\xAA\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"

static GraphicsState state;
static int32_t text_buffer_index;
// The registry position just before the font is created; teardown releases the registry back to
// it.
static RegistryMark font_mark;

GraphicsState& graphics_state() { return state; }

// Negating as unsigned is defined for every input: -480 gives 480, and the lowest int32_t gives
// 2147483648, where a signed negation would overflow.
static UINT magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<UINT>(v) : static_cast<UINT>(v);
}

static void device_setup(HWND window, int32_t width, int32_t height) {
    // Clears the whole state, so a clear color or screenshot request made before graphics_init is
    // lost.
    std::memset(&state, 0, sizeof state);
    settings_get_int("FULLSCREEN", &state.fullscreen);
    state.clear_color = 0xFF000000u;

    state.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (state.d3d == nullptr) show_fatal(DIRECTX_FATAL_TEXT);
    // The HAL caps are required even though a REF device may be created further down.
    if (FAILED(state.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &state.caps)))
        show_fatal(DIRECTX_FATAL_TEXT);

    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof params);
    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof mode);
    state.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    params.BackBufferWidth = magnitude(width);
    params.BackBufferHeight = magnitude(height);
    // A window takes the desktop's format. Should the mode query fail, the zeroed mode gives
    // D3DFMT_UNKNOWN, which Direct3D 9 accepts for a windowed device as the current format.
    params.BackBufferFormat = state.fullscreen ? D3DFMT_A8R8G8B8 : mode.Format;
    params.BackBufferCount = 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = state.fullscreen ? 0 : 1;
    params.EnableAutoDepthStencil = 0;
    // Lets screenshot_write lock the back buffer, which is the render target held below.
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    params.FullScreen_RefreshRateInHz = state.fullscreen ? 60 : 0;
    params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    // Copied before CreateDevice, which may write into the structure it is given; the Resets start
    // from the values asked for here.
    state.present_params = params;

    state.behavior_flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    if (FAILED(state.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                       state.behavior_flags, &params, &state.device))) {
        state.behavior_flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        if (FAILED(state.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           state.behavior_flags, &params, &state.device))) {
            // Keeps the software flag from the second attempt. Its result is not tested here, as
            // the null check on the device below decides.
            state.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window,
                                    state.behavior_flags, &params, &state.device);
        }
    }
    // Everything after this point assumes a device: without one the program cannot run.
    if (state.device == nullptr) show_fatal(DIRECTX_FATAL_TEXT);

    // GetRenderTarget adds a reference, which device_teardown gives back.
    state.device->GetRenderTarget(0, &state.render_target);
    texture_registry_init();
    registry_mark(&font_mark);
    font_create(state.device);
}

// The font and registry entries go while the device still exists. The pointers are cleared after
// release, so graphics_device returns null from then on.
static void device_teardown() {
    font_release();
    registry_release_to(&font_mark);
    texture_registry_shutdown();
    if (state.device != nullptr) {
        state.device->Release();
        state.device = nullptr;
    }
    if (state.d3d != nullptr) {
        state.d3d->Release();
        state.d3d = nullptr;
    }
    if (state.render_target != nullptr) {
        state.render_target->Release();
        state.render_target = nullptr;
    }
}

// The text buffer index lives outside GraphicsState, so the clearing in device_setup does not
// touch it.
void graphics_init(HWND window, int32_t width, int32_t height) {
    text_buffer_index = text_buffer_alloc(FRAME_TEXT_BUFFER_SIZE);
    device_setup(window, width, height);
    sprite_system_init();
    quad_kind_register();
}

void graphics_shutdown() {
    sprite_system_shutdown();
    text_buffer_free(text_buffer_index);
    device_teardown();
}

static void frame_render() {
    IDirect3DDevice9* device = state.device;
    // This code means a lost device is ready to be reset; a device that is still lost gives
    // another code and is not reset here.
    if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
        device->Reset(&state.present_params);
    draw_list_build();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, state.clear_color, 1.0f, 0);
    device->BeginScene();
    draw_list_render_layers(0, SPRITE_LAYERS - 1);
    text_draw(device, text_buffer_index);
    // Taken after the text, so the overlay is in the picture. The request is cleared whether or
    // not a file was written, so a failed shot is not retried.
    if (state.screenshot_pending) {
        screenshot_write(state.render_target, state.screenshot_dir);
        state.screenshot_pending = 0;
    }
    device->EndScene();
    // Present may wait for the vertical sync, so drawing is marked as ended before it and the wait
    // is timed apart.
    perf_mark_draw_end();
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr)))
        device->Reset(&state.present_params);
    perf_mark_present_end();
}

// Sprites are updated before the draw list is built, and transients are released only after the
// frame that draws them.
void graphics_frame() {
    sprite_update_all();
    frame_render();
    sprite_release_transients();
}

int32_t frame_text_buffer() { return text_buffer_index; }

IDirect3DDevice9* graphics_device() { return state.device; }

// Forces the alpha byte to opaque: 0x00102030 becomes 0xFF102030. It shows from the next Clear on.
void graphics_set_clear_color(D3DCOLOR color) { state.clear_color = color | 0xFF000000u; }
