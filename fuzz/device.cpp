// One 128 x 64 device per fuzz process; it needs no window and no display.
#include "fuzz/device.h"

#include <cstdlib>

#include "platform/d3d9/d3d9_test.h"

IDirect3DDevice9* fuzz_device() {
    static IDirect3DDevice9* device = [] {
        IDirect3DDevice9* d = d3d9_test_create_device(128, 64, D3DFMT_X8R8G8B8);
        if (d == nullptr) std::abort();
        return d;
    }();
    return device;
}
