// Direct3DCreate9 and the Direct3D object: one adapter whose display mode is the desktop's
// (X8R8G8B8), the capabilities of the software device for either device type, and
// CreateDevice, which needs a live window.
#include <new>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/win32/win32_window.h"

namespace {

// Hands out the root object, answers adapter and capability queries, and turns a creation request
// into a working device. CreateDevice checks its arguments, resolves the window handle to an SDL
// window, constructs the device and then runs its setup, which checks the presentation parameters
// and gives the back buffer its pixels. Each device holds a reference on the root object, so the
// application may release its own first. The test entry follows the same construct-then-setup path
// without a window.
constexpr DWORD TEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD FILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD FILTERCAPS_MINFLINEAR = 0x00000200;
constexpr DWORD FILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD FILTERCAPS_MAGFLINEAR = 0x02000000;
constexpr DWORD BLENDCAPS_ALL = 0x00001FFF;  // ZERO through BOTHINVSRCALPHA

DWORD vertex_processing(DWORD flags) {
    return flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                    D3DCREATE_MIXED_VERTEXPROCESSING);
}

// v & (v - 1) clears the lowest set bit, so anything left means a second one: 0x60 & 0x5F leaves
// 0x40 and is refused. Zero is tested apart because it would pass.
bool one_bit(DWORD v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Clears the whole structure first, so a capability not set below reads as zero, that is,
// unsupported.
void d3d9_fill_caps(D3DDEVTYPE type, D3DCAPS9* caps) {
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps->TextureCaps = TEXTURECAPS_ALPHA;
    caps->TextureFilterCaps =
        FILTERCAPS_MINFPOINT | FILTERCAPS_MINFLINEAR | FILTERCAPS_MAGFPOINT | FILTERCAPS_MAGFLINEAR;
    caps->SrcBlendCaps = BLENDCAPS_ALL;
    caps->DestBlendCaps = BLENDCAPS_ALL;
    caps->MaxTextureWidth = MAX_TEXTURE_SIDE;
    caps->MaxTextureHeight = MAX_TEXTURE_SIDE;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxSimultaneousTextures = 1;
}

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
    if (sdk_version != D3D_SDK_VERSION) return nullptr;
    return new (std::nothrow) Direct3D9();
}

ULONG Direct3D9::AddRef() { return ++refs_; }

ULONG Direct3D9::Release() {
    if (refs_ == 0) return 0;
    // The count is copied out because refs_ may not be read once the object has deleted itself.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{0, 0, 0, D3DFMT_X8R8G8B8};
    // The mode has been written by now, so a caller that gets this failure finds zero sizes, not
    // its old values.
    if (!win32_video_available()) return D3DERR_NOTAVAILABLE;
    presenter_desktop_mode(&mode->Width, &mode->Height, &mode->RefreshRate);
    return D3D_OK;
}

HRESULT Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != D3DADAPTER_DEFAULT || caps == nullptr ||
        (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    d3d9_fill_caps(type, caps);
    return D3D_OK;
}

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window,
                                DWORD behavior_flags, D3DPRESENT_PARAMETERS* params,
                                IDirect3DDevice9** device) {
    // Tested alone and first, because the result is cleared next; every later failure then leaves
    // the caller a null device.
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || params == nullptr ||
        (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) ||
        !one_bit(vertex_processing(behavior_flags)))
        return D3DERR_INVALIDCALL;
    HWND window = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focus_window;
    SDL_Window* sdl = window != nullptr ? win32_sdl_window(window) : nullptr;
    if (sdl == nullptr) return D3DERR_NOTAVAILABLE;
    Device9* made = new (std::nothrow) Device9(this, type, window, sdl);
    if (made == nullptr) return E_OUTOFMEMORY;
    HRESULT result = made->setup(params);
    if (FAILED(result)) {
        // Gives up the creation reference, so the destructor runs and returns the device's hold on
        // this object.
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}

IDirect3DDevice9* d3d9_test_create_device(UINT width, UINT height, D3DFORMAT format) {
    Direct3D9* d3d = new Direct3D9();
    // With no SDL window, setup skips the presenter and Present only flushes.
    Device9* device = new Device9(d3d, D3DDEVTYPE_HAL, nullptr, nullptr);
    d3d->Release();  // the device holds it
    D3DPRESENT_PARAMETERS params{};
    // Both sides must be nonzero: there is no client area to take a missing one from.
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (FAILED(device->setup(&params))) {
        device->Release();
        return nullptr;
    }
    return device;
}
