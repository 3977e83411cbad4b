// Textures and surfaces: 32-bit pixels in system memory, rows without padding, a lock
// flag per surface. A level of a texture shares its texture's reference count. Locking a
// surface that kept drawing uses, or destroying a texture that it reads, flushes the
// device's batch first.
#include <algorithm>
#include <new>

#include "platform/d3d9/d3d9_objects.h"

// Pixel storage behind the device's drawing and the application's locks. A surface owns one block
// of 32-bit pixels, which it hands out as raw pointers: to the rasteriser as a target or texture,
// to the application through a lock. A texture owns a chain of surfaces and forwards level calls
// to them after a bounds check. Its lifetime hangs on two counters, application references and
// device bindings, and it deletes itself when both are zero. allocate must succeed before the
// pixels are used.
Surface9::Surface9(Device9* device, IUnknown* container, D3DFORMAT format, DWORD usage,
                   D3DPOOL pool, bool lockable)
    : device_(device), container_(container), format_(format), usage_(usage), pool_(pool),
      lockable_(lockable) {}

ULONG Surface9::AddRef() { return container_->AddRef(); }
ULONG Surface9::Release() { return container_->Release(); }

bool Surface9::allocate(UINT width, UINT height) {
    return reshape(format_, lockable_, width, height);
}

// The new block is filled before any member changes, so a failed allocation leaves the old pixels,
// size and format in place. On success, pointers from earlier target, texture or LockRect calls no
// longer refer to this surface's pixels.
bool Surface9::reshape(D3DFORMAT format, bool lockable, UINT width, UINT height) {
    // X8R8G8B8 surfaces keep their unused byte at 0xFF, so it always reads as opaque.
    uint32_t blank = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in UINT.
    const size_t count = static_cast<size_t>(width) * height;
    PixelBlock pixels(pixels_alloc(count));
    if (pixels == nullptr) return false;
    std::fill_n(pixels.get(), count, blank);
    pixels_ = std::move(pixels);
    format_ = format;
    lockable_ = lockable;
    width_ = width;
    height_ = height;
    return true;
}

RasterTarget Surface9::target() {
    return RasterTarget{pixels_.get(), static_cast<int>(width_), static_cast<int>(height_),
                        static_cast<int>(width_), format_ == D3DFMT_A8R8G8B8};
}

// A lock lets the application write any alpha byte, so X8R8G8B8 passes an OR mask: 0x00123456
// reads as 0xFF123456.
RasterTexture Surface9::texture() const {
    return RasterTexture{pixels_.get(), static_cast<int>(width_), static_cast<int>(height_),
                         static_cast<int>(width_),
                         format_ == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u};
}

HRESULT Surface9::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

// One lock at a time. A rectangle must be non-empty and inside the surface; a refused call neither
// flushes nor sets the lock flag.
HRESULT Surface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (locked == nullptr || !lockable_ || locked_) return D3DERR_INVALIDCALL;
    LONG left = 0, top = 0;
    if (rect != nullptr) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || static_cast<UINT>(rect->right) > width_ ||
            static_cast<UINT>(rect->bottom) > height_)
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    if (kept_) device_->flush();
    locked->Pitch = static_cast<INT>(width_ * 4);
    // The pointer addresses the rectangle's first pixel, while the pitch stays that of the full
    // row. At width 64, left 3 and top 2 give pixel 131, with a pitch of 256 bytes.
    locked->pBits = pixels_.get() + static_cast<size_t>(top) * width_ + left;
    locked_ = true;
    return D3D_OK;
}

// The application wrote straight into the pixels, so nothing is copied back.
HRESULT Surface9::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

Texture9::Texture9(Device9* device, D3DFORMAT format, DWORD usage, D3DPOOL pool)
    : device_(device), format_(format), usage_(usage), pool_(pool) {
    device_->AddRef();
}

Texture9::~Texture9() {
    for (Surface9* s : levels_) delete s;
}

bool Texture9::allocate(UINT width, UINT height, UINT levels) {
    try {
        // Reserving first means push_back cannot throw, so each new surface is owned by levels_ at
        // once and the destructor frees it even when a later level fails.
        levels_.reserve(levels);
        for (UINT i = 0; i < levels; ++i) {
            levels_.push_back(new Surface9(device_, this, format_, usage_, pool_, true));
            // Sides halve per level and stop at 1: 8x2 gives 8x2, 4x1, 2x1, 1x1.
            UINT w = width >> i, h = height >> i;
            if (!levels_.back()->allocate(w ? w : 1, h ? h : 1)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ULONG Texture9::AddRef() { return ++refs_; }

ULONG Texture9::Release() {
    if (refs_ == 0) return 0;
    ULONG left = --refs_;
    if (left == 0) {
        // The texture lets its device go as soon as the application lets it go; a binding
        // keeps the pixels until the device unbinds it.
        Device9* device = device_;
        // This may delete the object, so the code after it uses only locals. The device reference
        // goes last because destruction may still flush the device.
        destroy_if_unused();
        device->Release();
    }
    return left;
}

void Texture9::bind() { ++binds_; }

void Texture9::unbind() {
    --binds_;
    destroy_if_unused();
}

void Texture9::destroy_if_unused() {
    if (refs_ != 0 || binds_ != 0) return;
    for (Surface9* s : levels_)
        if (s->kept()) device_->flush();
    delete this;
}

DWORD Texture9::GetLevelCount() { return static_cast<DWORD>(levels_.size()); }

HRESULT Texture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

HRESULT Texture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    // The caller returns this reference through the surface's Release, which forwards to the
    // texture.
    AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

HRESULT Texture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture9::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}
