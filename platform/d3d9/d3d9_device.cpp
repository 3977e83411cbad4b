// The device: states, scenes, Clear, textures, DrawIndexedPrimitiveUP, Present, Reset and
// the lost-device cycle.
// One texture stage (stage 0) and one sampler are used; the states of other stages are
// accepted and not read. Stage operations: DISABLE, SELECTARG1, SELECTARG2, and MODULATE
// for every other; arguments other than D3DTA_TEXTURE read the diffuse colour. Address
// modes: wrap, mirror and clamp (any other wraps). Drawing takes pre-transformed vertices (D3DFVF_XYZRHW) with an
// optional diffuse colour (white without one) and texture coordinates of set 0; triangle
// lists, strips and fans with 16- or 32-bit indices; drawing needs BeginScene. Blending
// always adds (D3DRS_BLENDOP is kept but not read). Every pool lives in system memory
// and survives Reset; Reset restores the default states.
// Clear and drawing are kept in the batch, with copies of their vertices, indices and
// states, and drawn when something must see the pixels (see d3d9_objects.h). The states
// are copied for a draw only when one has changed since the draw before it.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/win32/win32_window.h"

namespace {

// The same figure the capabilities report as MaxPrimitiveCount. It also keeps 3 * k + 2 in a list
// draw far below the 32-bit limit.
constexpr UINT MAX_PRIMITIVES = 0xFFFFF;
// Bounds both the vertex count and the lowest index, so their sum stays within 0x2000000 and
// neither wraps nor overflows an int.
constexpr UINT MAX_VERTICES = 0x1000000;

// Covers all the position bits, so the type must match exactly: a blended position such as
// D3DFVF_XYZB1 shares a bit with D3DFVF_XYZRHW and is still refused.
constexpr DWORD FVF_POSITION_MASK = 0x400E;
constexpr DWORD FVF_PSIZE = 0x020;
constexpr DWORD FVF_SPECULAR = 0x080;

// Counts the levels down to 1x1, halving each side and holding it at 1. 256x64 takes 8 halvings,
// the last two only on the width, and so has 9 levels.
UINT full_chain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

bool supported_format(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Where the fields of a vertex lie for an FVF; false when the device cannot draw it.
bool vertex_layout(DWORD fvf, VertexLayout* layout) {
    if ((fvf & FVF_POSITION_MASK) != D3DFVF_XYZRHW) return false;
    UINT offset = 16;
    if (fvf & FVF_PSIZE) offset += 4;
    layout->diffuse = -1;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse = static_cast<int>(offset);
        offset += 4;
    }
    // Specular, like the point size above, is never read, but its bytes must be counted or the
    // texture coordinates after it would be read from the wrong place.
    if (fvf & FVF_SPECULAR) offset += 4;
    UINT sets = (fvf >> 8) & 0xF;
    // The field can hold up to 15, but the format has size codes for 8 sets; the limit also keeps
    // the shift below at 30 or less.
    if (sets > 8) return false;
    layout->texcoord = sets > 0 ? static_cast<int>(offset) : -1;
    layout->texcoord_floats = 0;
    for (UINT i = 0; i < sets; ++i) {
        // D3DFVF_TEXCOORDSIZEn: 0 two floats, 1 three, 2 four, 3 one.
        static const int FLOATS[4] = {2, 3, 4, 1};
        int floats = FLOATS[(fvf >> (16 + 2 * i)) & 0x3];
        // Only set 0 is drawn with, yet the later sets still add to the size that the stride is
        // checked against.
        if (i == 0) layout->texcoord_floats = floats;
        offset += 4 * static_cast<UINT>(floats);
    }
    layout->size = offset;
    return true;
}

// Copies with memcpy because the caller's pointer and stride need not be aligned. The z and rhw
// values at offsets 8 and 12 are not read.
RasterVertex read_vertex(const unsigned char* p, const VertexLayout& layout) {
    RasterVertex v;
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    v.diffuse = 0xFFFFFFFFu;
    if (layout.diffuse >= 0) std::memcpy(&v.diffuse, p + layout.diffuse, 4);
    v.u = v.v = 0.0f;
    if (layout.texcoord >= 0) {
        std::memcpy(&v.u, p + layout.texcoord, 4);
        // A set of one float has no second coordinate, so v keeps its 0; reading it would take
        // bytes of the next field.
        if (layout.texcoord_floats > 1) std::memcpy(&v.v, p + layout.texcoord + 4, 4);
    }
    return v;
}

// count vertices stride bytes apart; vertices with a colour and two texture coordinates
// (the usual kind) without a test per field.
void read_vertices(const unsigned char* p, UINT count, UINT stride, const VertexLayout& layout,
                   RasterVertex* out) {
    if (layout.diffuse < 0 || layout.texcoord < 0 || layout.texcoord_floats < 2) {
        for (UINT i = 0; i < count; ++i, p += stride) out[i] = read_vertex(p, layout);
        return;
    }
    const size_t diffuse = static_cast<size_t>(layout.diffuse), texcoord = static_cast<size_t>(layout.texcoord);
    for (UINT i = 0; i < count; ++i, p += stride) {
        std::memcpy(&out[i].x, p, 4);
        std::memcpy(&out[i].y, p + 4, 4);
        std::memcpy(&out[i].diffuse, p + diffuse, 4);
        std::memcpy(&out[i].u, p + texcoord, 4);
        std::memcpy(&out[i].v, p + texcoord + 4, 4);
    }
}

// The triangles of a draw as three indices each into its vertex_count vertices from
// min_index on, into out (room for 3 * primitives); triangles with an index outside that
// range are skipped. The number of triangles.
template <D3DPRIMITIVETYPE Type, typename Index>
int gather_triangles(const Index* indices, UINT min_index, UINT vertex_count, UINT primitives, uint32_t* out) {
    int n = 0;
    auto add = [&](UINT a, UINT b, UINT c) {
        // Below min_index the difference wraps beyond any vertex count the device takes.
        const uint32_t i = indices[a] - min_index, j = indices[b] - min_index, k = indices[c] - min_index;
        if (i >= vertex_count || j >= vertex_count || k >= vertex_count) return;
        out[3 * n] = i;
        out[3 * n + 1] = j;
        out[3 * n + 2] = k;
        ++n;
    };
    for (UINT k = 0; k < primitives; ++k) {
        if (Type == D3DPT_TRIANGLELIST) {
            add(3 * k, 3 * k + 1, 3 * k + 2);
        } else if (Type == D3DPT_TRIANGLESTRIP) {
            // Every other strip triangle is turned so that all keep one winding.
            if (k % 2 == 0) add(k, k + 1, k + 2); else add(k + 1, k, k + 2);
        } else {
            add(0, k + 1, k + 2);
        }
    }
    return n;
}

template <typename Index>
int gather_triangles(D3DPRIMITIVETYPE type, const void* indices, UINT min_index, UINT vertex_count,
                     UINT primitives, uint32_t* out) {
    const Index* in = static_cast<const Index*>(indices);
    if (type == D3DPT_TRIANGLELIST)
        return gather_triangles<D3DPT_TRIANGLELIST>(in, min_index, vertex_count, primitives, out);
    if (type == D3DPT_TRIANGLESTRIP)
        return gather_triangles<D3DPT_TRIANGLESTRIP>(in, min_index, vertex_count, primitives, out);
    return gather_triangles<D3DPT_TRIANGLEFAN>(in, min_index, vertex_count, primitives, out);
}

}  // namespace

// Makes the back buffer object without a size; the device cannot draw until setup has given it
// pixels.
Device9::Device9(Direct3D9* d3d, D3DDEVTYPE type, HWND window, SDL_Window* sdl)
    : d3d_(d3d), type_(type), window_(window), sdl_(sdl),
      back_buffer_(new Surface9(this, this, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT, false)) {
    d3d_->AddRef();
    set_default_states();
}

Device9::~Device9() {
    // Must come first: kept draws still refer to the texels and to the back buffer that the next
    // lines let go.
    flush();
    bind_texture(nullptr);
    // The application may have destroyed the window before releasing the device, so the presenter
    // is told whether it still exists.
    presenter_close(presenter_, window_alive());
    delete back_buffer_;
    d3d_->Release();
}

ULONG Device9::AddRef() { return ++refs_; }

ULONG Device9::Release() {
    if (refs_ == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Device9::setup(D3DPRESENT_PARAMETERS* params) {
    if (params == nullptr) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *params;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!supported_format(p.BackBufferFormat) || p.BackBufferCount > 1 ||
        p.MultiSampleType != D3DMULTISAMPLE_NONE || p.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;
    p.BackBufferCount = 1;
    // A windowed device takes a zero side from the window's client area.
    if (p.Windowed && sdl_ != nullptr && (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)) {
        UINT w = 0, h = 0;
        presenter_window_size(sdl_, &w, &h);
        if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
        if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
    }
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
        p.BackBufferWidth > D3D9_BACK_BUFFER_SIDE_MAX || p.BackBufferHeight > D3D9_BACK_BUFFER_SIDE_MAX ||
        back_buffer_->locked())
        return D3DERR_INVALIDCALL;
    if (sdl_ != nullptr && (!window_alive() || !presenter_open(presenter_, sdl_, !p.Windowed)))
        return D3DERR_NOTAVAILABLE;
    // The back buffer object stays the same across Reset, so a held render target stays
    // valid; only its pixels change.
    bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    if (!back_buffer_->reshape(p.BackBufferFormat, lockable, p.BackBufferWidth,
                               p.BackBufferHeight))
        return E_OUTOFMEMORY;
    params_ = p;
    *params = p;
    return D3D_OK;
}

void Device9::set_default_states() {
    state_changed_ = true;
    std::fill(std::begin(render_), std::end(render_), 0u);
    std::fill(std::begin(stage_), std::end(stage_), 0u);
    std::fill(std::begin(sampler_), std::end(sampler_), 0u);
    render_[D3DRS_ZENABLE] = 0;
    render_[D3DRS_FILLMODE] = 3;  // D3DFILL_SOLID
    render_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render_[D3DRS_ZWRITEENABLE] = 1;
    render_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render_[D3DRS_CULLMODE] = D3DCULL_CCW;
    render_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render_[D3DRS_LIGHTING] = 1;
    render_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    stage_[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    stage_[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stage_[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stage_[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    stage_[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage_[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    sampler_[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler_[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler_[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler_[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler_[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler_[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    fvf_ok_ = false;  // FVF 0 has no position
    bind_texture(nullptr);
}

void Device9::bind_texture(Texture9* texture) {
    if (texture == texture_) return;
    state_changed_ = true;
    if (texture != nullptr) texture->bind();
    if (texture_ != nullptr) texture_->unbind();
    texture_ = texture;
}

void Device9::keep(Surface9* surface) {
    // The mark doubles as a membership test: a surface used by a thousand draws is listed once.
    if (surface->kept()) return;
    surface->set_kept(true);
    kept_.push_back(surface);
}

void Device9::flush() {
    if (batch_empty(batch_)) return;
    batch_flush(batch_, back_buffer_->target());
    state_changed_ = true;  // the batch keeps no states now
    for (Surface9* s : kept_) s->set_kept(false);
    kept_.clear();
}

void Device9::lose(int lost_checks) {
    health_ = DeviceHealth::lost;
    lost_checks_ = lost_checks;
}

// A lost device becomes resettable at the check that reports it.
HRESULT Device9::TestCooperativeLevel() {
    if (health_ == DeviceHealth::lost) {
        // With lost_checks_ at 2, two calls answer D3DERR_DEVICELOST; the third moves to not_reset
        // and falls through to report it in the same call.
        if (lost_checks_ > 0) {
            --lost_checks_;
            return D3DERR_DEVICELOST;
        }
        health_ = DeviceHealth::not_reset;
    }
    if (health_ == DeviceHealth::not_reset) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

HRESULT Device9::Reset(D3DPRESENT_PARAMETERS* params) {
    // A lost device must first be seen as resettable by TestCooperativeLevel. A healthy one may be
    // reset at any time outside a scene.
    if (health_ == DeviceHealth::lost) return D3DERR_DEVICELOST;
    if (in_scene_) return D3DERR_INVALIDCALL;
    // The kept calls were clipped to the present back buffer size, so they must be drawn before
    // setup reshapes it.
    flush();
    HRESULT result = setup(params);
    // States and health are untouched on failure, so a device waiting for its reset still waits
    // and the caller can try again.
    if (FAILED(result)) return result;
    set_default_states();
    health_ = DeviceHealth::ok;
    return D3D_OK;
}

HRESULT Device9::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // Runs before the health check, so the batch is emptied even when the device is lost. The
    // rectangles and the window override are ignored: the whole back buffer goes to the device's
    // own window.
    flush();
    if (health_ != DeviceHealth::ok) return D3DERR_DEVICELOST;
    if (sdl_ == nullptr) return D3D_OK;
    if (!window_alive()) return D3DERR_DEVICELOST;
    return presenter_show(presenter_, *back_buffer_) ? D3D_OK : D3DERR_DEVICELOST;
}

// The window is the one the device was made on and still exists.
bool Device9::window_alive() const {
    // Looks the handle up afresh on each call, because the stored SDL pointer alone cannot show
    // that the window has gone.
    return sdl_ != nullptr && win32_sdl_window(window_) == sdl_;
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    d3d9_fill_caps(type_, caps);
    return D3D_OK;
}

HRESULT Device9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    if (index != 0) {
        *surface = nullptr;
        return D3DERR_NOTFOUND;
    }
    // The caller gets a reference of its own and must release it.
    back_buffer_->AddRef();
    *surface = back_buffer_;
    return D3D_OK;
}

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                               D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                               HANDLE* shared) {
    if (texture == nullptr || shared != nullptr) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE)
        return D3DERR_INVALIDCALL;
    if (!supported_format(format)) return D3DERR_NOTAVAILABLE;
    if ((usage & ~D3DUSAGE_DYNAMIC) != 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    UINT chain = full_chain(width, height);
    // Zero asks for the full chain. More levels than the chain holds are refused: a 256x64 texture
    // may have at most 9.
    if (levels == 0) levels = chain;
    if (levels > chain) return D3DERR_INVALIDCALL;
    Texture9* made = new (std::nothrow) Texture9(this, format, usage, pool);
    if (made == nullptr) return E_OUTOFMEMORY;
    if (!made->allocate(width, height, levels)) {
        made->Release();
        return E_OUTOFMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device9::BeginScene() {
    if (in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = true;
    return D3D_OK;
}

HRESULT Device9::EndScene() {
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    // Draws what the scene kept. A Clear made outside a scene stays in the batch until a later
    // flush.
    flush();
    return D3D_OK;
}

HRESULT Device9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                       DWORD) {
    // Setup refuses a depth buffer, so there is nothing these flags could clear, and the call
    // fails even if it also names the target.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0) return D3DERR_INVALIDCALL;
    if (health_ != DeviceHealth::ok) return D3DERR_DEVICELOST;
    if ((flags & D3DCLEAR_TARGET) == 0) return D3D_OK;
    RasterTarget target = back_buffer_->target();
    // Clips the rectangle, since the batch takes only fills inside the target: on 640x480, (-10,
    // 5)-(50, 700) becomes (0, 5)-(50, 480). One that ends up empty or was inverted is dropped.
    auto fill = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, 0);
        y1 = std::max<LONG>(y1, 0);
        x2 = std::min<LONG>(x2, target.width);
        y2 = std::min<LONG>(y2, target.height);
        if (x1 >= x2 || y1 >= y2) return;
        // Tested for each rectangle, as a long list can fill the batch halfway through.
        if (batch_full(batch_)) flush();
        batch_keep_fill(batch_, x1, y1, x2, y2, color);
        keep(back_buffer_);
    };
    // A count without a list also clears the whole target.
    if (count == 0 || rects == nullptr) {
        fill(0, 0, target.width, target.height);
    } else {
        for (DWORD i = 0; i < count; ++i) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    return D3D_OK;
}

HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (static_cast<DWORD>(state) >= RENDER_STATES) return D3DERR_INVALIDCALL;
    change(&render_[state], value);
    return D3D_OK;
}

HRESULT Device9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= 8 || static_cast<DWORD>(type) >= STAGE_STATES) return D3DERR_INVALIDCALL;
    if (stage == 0) change(&stage_[type], value);
    return D3D_OK;
}

HRESULT Device9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= 16 || static_cast<DWORD>(type) >= SAMPLER_STATES) return D3DERR_INVALIDCALL;
    if (sampler == 0) change(&sampler_[type], value);
    return D3D_OK;
}

HRESULT Device9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= 8) return D3DERR_INVALIDCALL;
    if (stage != 0) return D3D_OK;
    if (texture == static_cast<IDirect3DBaseTexture9*>(texture_)) return D3D_OK;
    Texture9* ours = nullptr;
    if (texture != nullptr) {
        ours = dynamic_cast<Texture9*>(texture);
        if (ours == nullptr) return D3DERR_INVALIDCALL;
    }
    bind_texture(ours);
    return D3D_OK;
}

HRESULT Device9::SetVertexShader(IDirect3DVertexShader9* shader) {
    // The device has no programmable pipeline, so no shader object can exist.
    return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device9::SetFVF(DWORD fvf) {
    fvf_ok_ = vertex_layout(fvf, &layout_);
    return D3D_OK;
}

void Device9::change(DWORD* state, DWORD value) {
    if (*state == value) return;
    *state = value;
    state_changed_ = true;
}

RasterState Device9::raster_state() {
    RasterState st{};
    // Only the top level is sampled, whatever the texture holds. Without a texture the field keeps
    // its zeroed value.
    if (texture_ != nullptr) st.texture = texture_->level(0)->texture();
    st.blend = render_[D3DRS_ALPHABLENDENABLE] != 0;
    st.src_blend = render_[D3DRS_SRCBLEND];
    st.dst_blend = render_[D3DRS_DESTBLEND];
    st.cull = render_[D3DRS_CULLMODE];
    st.shade = render_[D3DRS_SHADEMODE];
    st.color_op = stage_[D3DTSS_COLOROP];
    st.color_arg1 = stage_[D3DTSS_COLORARG1];
    st.color_arg2 = stage_[D3DTSS_COLORARG2];
    st.alpha_op = stage_[D3DTSS_ALPHAOP];
    st.alpha_arg1 = stage_[D3DTSS_ALPHAARG1];
    st.alpha_arg2 = stage_[D3DTSS_ALPHAARG2];
    st.mag_filter = sampler_[D3DSAMP_MAGFILTER];
    st.min_filter = sampler_[D3DSAMP_MINFILTER];
    st.address_u = sampler_[D3DSAMP_ADDRESSU];
    st.address_v = sampler_[D3DSAMP_ADDRESSV];
    return st;
}

HRESULT Device9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index,
                                        UINT vertex_count, UINT primitive_count,
                                        const void* indices, D3DFORMAT index_format,
                                        const void* vertices, UINT vertex_stride) {
    if (!in_scene_ || indices == nullptr || vertices == nullptr || !fvf_ok_ ||
        vertex_stride < layout_.size || primitive_count > MAX_PRIMITIVES ||
        vertex_count > MAX_VERTICES || min_vertex_index > MAX_VERTICES ||
        (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDCALL;
    if (health_ != DeviceHealth::ok) return D3DERR_DEVICELOST;
    if (primitive_count == 0 || vertex_count == 0) return D3D_OK;

    if (triangles_.size() < 3 * static_cast<size_t>(primitive_count)) triangles_.resize(3 * primitive_count);
    const int count =
        index_format == D3DFMT_INDEX16
            ? gather_triangles<uint16_t>(type, indices, min_vertex_index, vertex_count, primitive_count,
                                         triangles_.data())
            : gather_triangles<uint32_t>(type, indices, min_vertex_index, vertex_count, primitive_count,
                                         triangles_.data());
    if (count == 0) return D3D_OK;
    if (batch_full(batch_)) flush();
    if (state_changed_) {
        batch_keep_state(batch_, raster_state());
        state_changed_ = false;
    }
    // The vertices the indices may name, in the rasteriser's input form.
    RasterVertex* out = batch_keep_draw(batch_, static_cast<int>(vertex_count), triangles_.data(), count);
    const auto* in = static_cast<const unsigned char*>(vertices) + static_cast<size_t>(min_vertex_index) * vertex_stride;
    read_vertices(in, vertex_count, vertex_stride, layout_, out);
    keep(back_buffer_);
    if (texture_ != nullptr) keep(texture_->level(0));
    return D3D_OK;
}

bool d3d9_test_lose_device(IDirect3DDevice9* device, int lost_checks) {
    // The cast also gives null for a null device, which then returns false.
    auto* ours = dynamic_cast<Device9*>(device);
    if (ours == nullptr) return false;
    ours->lose(lost_checks);
    return true;
}
