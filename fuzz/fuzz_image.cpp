// The image loader on arbitrary bytes, with the arguments the in-memory texture load
// passes: D3DX_DEFAULT sides and a full mip chain, the file's own format.
#include <cstdint>

#include "fuzz/device.h"
#include "platform/d3dx9/d3dx9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
        fuzz_device(), data, static_cast<UINT>(size), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
        0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
        D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V, D3DX_FILTER_NONE, 0,
        nullptr, nullptr, &texture);
    if ((result == D3D_OK) != (texture != nullptr)) __builtin_trap();
    if (texture != nullptr) texture->Release();
    return 0;
}
