// One window and one device per fuzz process; the dummy video driver needs no display.
#include "fuzz/device.h"

#include <cstdlib>

static LRESULT fuzz_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

static IDirect3DDevice9* make_device() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = fuzz_window_proc;
    wc.lpszClassName = "pakrofuzz";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "pakrofuzz", "fuzz", 0, 0, 0, 128, 64, nullptr, nullptr,
                                  nullptr, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (window == nullptr || d3d == nullptr) std::abort();
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 128;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DDevice9* device = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                          &params, &device) < 0) {
        std::abort();
    }
    return device;
}

IDirect3DDevice9* fuzz_device() {
    static IDirect3DDevice9* device = make_device();
    return device;
}
