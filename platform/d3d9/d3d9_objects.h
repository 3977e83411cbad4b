// The objects of the software device: the Direct3D object, the device, textures and
// surfaces. Not for use outside platform/d3d9.
// Reference counts: a texture holds its device while the application holds the texture;
// a surface shares the count of its container (a texture level shares its texture's, the
// back buffer its device's). The device holds its Direct3D object. A texture bound with
// SetTexture stays alive, unbound, until the device lets it go.
// Drawing is kept in the device's batch until something must see the pixels: a lock of a
// surface that a kept call reads or writes, the destruction of a texture it reads,
// EndScene, Present, Reset and the device's end flush it first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_batch.h"
#include "platform/d3d9/d3d9_memory.h"
#include "platform/d3d9/d3d9_raster.h"

// The largest texture side, as the capabilities report it.
constexpr UINT MAX_TEXTURE_SIDE = 4096;

struct SDL_Window;

class Device9;

class Direct3D9 final : public IDirect3D9 {
public:
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

private:
    ULONG refs_ = 1;
};

// Fills the capabilities the device reports for either device type.
void d3d9_fill_caps(D3DDEVTYPE type, D3DCAPS9* caps);

class Surface9 final : public IDirect3DSurface9 {
public:
    Surface9(Device9* device, IUnknown* container, D3DFORMAT format, DWORD usage, D3DPOOL pool,
             bool lockable);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Sizes the pixels (validated by the caller), filled with the format's blank value;
    // on failure the surface is unchanged.
    bool allocate(UINT width, UINT height);
    // The same for a back buffer that takes a new format and lockability.
    bool reshape(D3DFORMAT format, bool lockable, UINT width, UINT height);
    RasterTarget target();
    RasterTexture texture() const;
    const uint32_t* pixels() const { return pixels_.get(); }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    bool locked() const { return locked_; }
    // Whether a call in the device's batch reads or writes the pixels.
    bool kept() const { return kept_; }
    void set_kept(bool kept) { kept_ = kept; }

private:
    Device9* device_;
    IUnknown* container_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    bool lockable_;
    bool locked_ = false;
    bool kept_ = false;
    UINT width_ = 0;
    UINT height_ = 0;
    PixelBlock pixels_;
};

class Texture9 final : public IDirect3DTexture9 {
public:
    Texture9(Device9* device, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    ~Texture9() override;
    ULONG AddRef() override;
    ULONG Release() override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    // Makes the levels; false when memory runs out.
    bool allocate(UINT width, UINT height, UINT levels);
    Surface9* level(UINT i) { return levels_[i]; }
    // Binding by the device: keeps the texture alive while bound.
    void bind();
    void unbind();

private:
    void destroy_if_unused();
    Device9* device_;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    ULONG refs_ = 1;
    int binds_ = 0;
    std::vector<Surface9*> levels_;
};

// The window side of a device: the window whose pixels Present fills.
struct Presenter {
    SDL_Window* window = nullptr;
    bool fullscreen = false;
};

// Opens the presenter on a window (again after Reset, to switch between windowed and full
// screen). Full screen is desktop full screen with the picture scaled to fit, aspect kept.
bool presenter_open(Presenter& p, SDL_Window* window, bool fullscreen);
// The client size of a window, and the desktop's display mode.
void presenter_window_size(SDL_Window* window, UINT* width, UINT* height);
void presenter_desktop_mode(UINT* width, UINT* height, UINT* refresh_rate);
// Shows the back buffer, fitted to the window's drawable as it is now.
bool presenter_show(Presenter& p, const Surface9& back_buffer);
void presenter_close(Presenter& p, bool window_alive);

enum class DeviceHealth { ok, lost, not_reset };

// Where the fields of a vertex lie, for the FVF set.
struct VertexLayout {
    int diffuse;   // offset, or -1
    int texcoord;  // offset of set 0, or -1
    int texcoord_floats;
    UINT size;
};

class Device9 final : public IDirect3DDevice9 {
public:
    // window is none for a device without a window (tests).
    Device9(Direct3D9* d3d, D3DDEVTYPE type, HWND window, SDL_Window* sdl);
    ~Device9() override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Validates the parameters and makes the back buffer (and the presenter when there is
    // a window). Fills zero sizes and an unknown format as D3D9 does.
    HRESULT setup(D3DPRESENT_PARAMETERS* params);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                    const RGNDATA* dirty) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index,
                                   UINT vertex_count, UINT primitive_count, const void* indices,
                                   D3DFORMAT index_format, const void* vertices,
                                   UINT vertex_stride) override;

    void lose(int lost_checks);
    // Draws everything kept; nothing is kept afterwards.
    void flush();

    static constexpr int RENDER_STATES = 256;
    static constexpr int STAGE_STATES = 33;
    static constexpr int SAMPLER_STATES = 14;

private:
    void set_default_states();
    bool window_alive() const;
    void bind_texture(Texture9* texture);
    RasterState raster_state();
    // Sets a state that draws may read, noting when it changes.
    void change(DWORD* state, DWORD value);
    void keep(Surface9* surface);

    ULONG refs_ = 1;
    Direct3D9* d3d_;
    D3DDEVTYPE type_;
    HWND window_;
    SDL_Window* sdl_;
    D3DPRESENT_PARAMETERS params_{};
    Surface9* back_buffer_;
    Presenter presenter_;
    bool in_scene_ = false;
    DeviceHealth health_ = DeviceHealth::ok;
    int lost_checks_ = 0;
    bool fvf_ok_ = false;  // the FVF set is one the device draws, laid out as layout_
    VertexLayout layout_{};
    Texture9* texture_ = nullptr;  // stage 0; the other stages are not sampled
    DWORD render_[RENDER_STATES];
    DWORD stage_[STAGE_STATES];
    DWORD sampler_[SAMPLER_STATES];
    bool state_changed_ = true;  // since the states last kept in the batch
    std::vector<uint32_t> triangles_;
    Batch batch_;
    std::vector<Surface9*> kept_;  // the surfaces marked kept
};
