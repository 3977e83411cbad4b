// The D3DX texture loaders: decode an image file (from a path or from memory), choose the
// texture's sides, format and level count, create the texture, resample the image into
// level 0 and reduce every further level from the one above with a box filter (the mip
// filter argument is not consulted). Sides of 0 or D3DX_DEFAULT become the next power of
// two of the image's side, D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE the image's side, both
// capped at the device maximum; other sides are used as given. D3DFMT_UNKNOWN becomes
// A8R8G8B8 for an image with alpha and X8R8G8B8 otherwise; other formats than those two
// are refused. The colour key and palette arguments are not used.
// On failure the texture pointer is left untouched and no texture remains.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_image.h"
#include "platform/win32/win32_internal.h"

namespace {

// Files beyond this are refused unread; the largest image the budget admits is smaller.
constexpr uint64_t IMAGE_FILE_MAX = 512ull << 20;

struct TextureRequest {
    UINT width;
    UINT height;
    UINT mip_levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    d3dx::ResampleOptions resample;
};

}  // namespace

static UINT texture_side(UINT requested, uint32_t image_side, DWORD device_max) {
    if (requested == 0 || requested == D3DX_DEFAULT) {
        return std::min<uint64_t>(std::bit_ceil(static_cast<uint64_t>(image_side)), device_max);
    }
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) {
        return std::min<uint64_t>(image_side, device_max);
    }
    return requested;
}

static UINT texture_levels(UINT requested, UINT width, UINT height) {
    UINT full = std::bit_width(std::max(width, height));
    if (requested == 0 || requested == D3DX_DEFAULT) return full;
    if (requested == D3DX_FROM_FILE) return 1;
    return std::min(requested, full);
}

// Fills the texture's levels from the image; a failed lock fails the whole load.
static HRESULT texture_fill(IDirect3DTexture9* texture, const d3dx::Image& image, UINT width,
                            UINT height, UINT levels, const d3dx::ResampleOptions& resample) {
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    d3dx::PixelView source{reinterpret_cast<uint8_t*>(image.pixels), image.width, image.height,
                           static_cast<size_t>(image.width) * 4};
    d3dx::PixelView level{static_cast<uint8_t*>(locked.pBits), width, height,
                          static_cast<size_t>(locked.Pitch)};
    hr = d3dx::image_resample(source, level, resample);
    texture->UnlockRect(0);
    for (UINT i = 1; i < levels && SUCCEEDED(hr); ++i) {
        D3DLOCKED_RECT above{};
        hr = texture->LockRect(i - 1, &above, nullptr, D3DLOCK_READONLY);
        if (FAILED(hr)) break;
        hr = texture->LockRect(i, &locked, nullptr, 0);
        if (SUCCEEDED(hr)) {
            d3dx::PixelView src{static_cast<uint8_t*>(above.pBits), std::max(1u, width >> (i - 1)),
                                std::max(1u, height >> (i - 1)), static_cast<size_t>(above.Pitch)};
            d3dx::PixelView dst{static_cast<uint8_t*>(locked.pBits), std::max(1u, width >> i),
                                std::max(1u, height >> i), static_cast<size_t>(locked.Pitch)};
            d3dx::image_reduce_box(src, dst);
            texture->UnlockRect(i);
        }
        texture->UnlockRect(i - 1);
    }
    return hr;
}

static HRESULT texture_from_image(IDirect3DDevice9* device, const d3dx::Image& image,
                                  const TextureRequest& request, D3DXIMAGE_INFO* info,
                                  IDirect3DTexture9** texture) {
    D3DCAPS9 caps{};
    HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;
    UINT width = texture_side(request.width, image.width, caps.MaxTextureWidth);
    UINT height = texture_side(request.height, image.height, caps.MaxTextureHeight);
    UINT levels = texture_levels(request.mip_levels, width, height);
    D3DFORMAT image_format = image.has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    D3DFORMAT format = request.format == D3DFMT_UNKNOWN ? image_format : request.format;

    IDirect3DTexture9* created = nullptr;
    hr = device->CreateTexture(width, height, levels, request.usage, format, request.pool,
                               &created, nullptr);
    if (FAILED(hr)) return hr;
    if (created == nullptr) return E_FAIL;
    hr = texture_fill(created, image, width, height, levels, request.resample);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    if (info != nullptr) {
        *info = D3DXIMAGE_INFO{image.width, image.height, 1,  1, image_format, D3DRTYPE_TEXTURE,
                               image.file_format};
    }
    *texture = created;
    return D3D_OK;
}

// Checks the arguments that do not depend on the image.
static HRESULT request_make(UINT width, UINT height, UINT mip_levels, DWORD usage,
                            D3DFORMAT format, D3DPOOL pool, DWORD filter, TextureRequest* out) {
    if (format != D3DFMT_UNKNOWN && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    d3dx::ResampleOptions resample{d3dx::ResampleFilter::linear, false, false};
    if (filter != D3DX_DEFAULT) {
        DWORD type = filter & 0xFF;
        if (type < D3DX_FILTER_NONE || type > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;
        if (type == D3DX_FILTER_NONE) resample.filter = d3dx::ResampleFilter::none;
        if (type == D3DX_FILTER_POINT) resample.filter = d3dx::ResampleFilter::point;
        resample.mirror_u = (filter & D3DX_FILTER_MIRROR_U) != 0;
        resample.mirror_v = (filter & D3DX_FILTER_MIRROR_V) != 0;
    }
    *out = TextureRequest{width, height, mip_levels, usage, format, pool, resample};
    return D3D_OK;
}

static HRESULT texture_from_memory(IDirect3DDevice9* device, const uint8_t* data, size_t size,
                                   const TextureRequest& request, D3DXIMAGE_INFO* info,
                                   IDirect3DTexture9** texture) {
    d3dx::Image image{};
    HRESULT hr = d3dx::image_decode(data, size, &image);
    if (FAILED(hr)) return hr;
    hr = texture_from_image(device, image, request, info, texture);
    d3dx::image_free(&image);
    return hr;
}

// Reads a whole regular file. Directories, devices and pipes are refused without reading
// (and a pipe without blocking); a file that shrinks while read yields what was there.
static HRESULT file_read_all(const char* path, uint8_t** data, size_t* size) {
    int fd = open(win32_unix_path(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return D3DERR_INVALIDCALL;
    struct stat st {};
    HRESULT hr = D3D_OK;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        hr = D3DERR_INVALIDCALL;
    } else if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > IMAGE_FILE_MAX) {
        hr = D3DXERR_INVALIDDATA;
    }
    auto* buffer = SUCCEEDED(hr) ? static_cast<uint8_t*>(std::malloc(st.st_size)) : nullptr;
    if (SUCCEEDED(hr) && buffer == nullptr) hr = E_OUTOFMEMORY;
    size_t got = 0;
    while (SUCCEEDED(hr) && got < static_cast<size_t>(st.st_size)) {
        ssize_t n = read(fd, buffer + got, static_cast<size_t>(st.st_size) - got);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) hr = D3DXERR_INVALIDDATA;
        else got += static_cast<size_t>(n);
    }
    close(fd);
    if (FAILED(hr)) {
        std::free(buffer);
        return hr;
    }
    *data = buffer;
    *size = got;
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR path, UINT width,
                                     UINT height, UINT mip_levels, DWORD usage,
                                     D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD,
                                     D3DCOLOR, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                     IDirect3DTexture9** texture) {
    if (device == nullptr || path == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    TextureRequest request{};
    HRESULT hr = request_make(width, height, mip_levels, usage, format, pool, filter, &request);
    if (FAILED(hr)) return hr;
    uint8_t* data = nullptr;
    size_t size = 0;
    hr = file_read_all(path, &data, &size);
    if (FAILED(hr)) return hr;
    hr = texture_from_memory(device, data, size, request, info, texture);
    std::free(data);
    return hr;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT size,
                                            UINT width, UINT height, UINT mip_levels,
                                            DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD, D3DCOLOR, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY*, IDirect3DTexture9** texture) {
    if (device == nullptr || data == nullptr || texture == nullptr) return D3DERR_INVALIDCALL;
    TextureRequest request{};
    HRESULT hr = request_make(width, height, mip_levels, usage, format, pool, filter, &request);
    if (FAILED(hr)) return hr;
    return texture_from_memory(device, static_cast<const uint8_t*>(data), size, request, info,
                               texture);
}
