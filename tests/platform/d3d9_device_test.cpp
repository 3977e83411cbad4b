// The Direct3D object and the device on a real window (SDL's dummy driver): creation and
// its refusals, textures and surfaces, reference counts, draw-call checks, and the
// lost-device cycle.
#include <gtest/gtest.h>

#include "platform/win32/win32_window.h"
#include "tests/platform/d3d9_support.h"
#include "tests/support/recording_device.h"

using d3dtest::Vertex;

namespace {

// The tests follow a device from creation to destruction, largely through what calls return: a
// negative HRESULT for a refusal, and from Release the references left. Those that need a real
// window pass these parameters to CreateDevice; the others get a device from the test support.
// Drawing has to sit between BeginScene and EndScene, and pixels are read back by locking the
// render target, for which the back buffer is made lockable. The last test wraps a device in a
// recorder and compares its list with the calls made.
D3DPRESENT_PARAMETERS windowed(HWND window, UINT w, UINT h) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

TEST(D3D9Object, CreateCapsAndDisplayMode) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxTextureHeight, 4096u);
    EXPECT_LT(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), 0);
    D3DDISPLAYMODE mode;
    d3d->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3D9Object, CreateDeviceNeedsALiveWindow) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // Starts as a non-null value so that the first refused call is seen to write null rather than
    // leave the pointer alone.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    // A destroyed window leaves a handle that is not null but no longer names a window, so a null
    // check in CreateDevice is not enough to pass.
    HWND gone = test::make_window(64, 64);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    for (HWND w : {static_cast<HWND>(nullptr), gone}) {
        D3DPRESENT_PARAMETERS p = windowed(w, 64, 64);
        for (auto [type, flags] : {std::pair{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                                   std::pair{D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                                   std::pair{D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING}}) {
            EXPECT_LT(d3d->CreateDevice(0, type, w, flags, &p, &device), 0);
            EXPECT_EQ(device, nullptr);
        }
    }
    d3d->Release();
}

TEST(D3D9Object, WindowedAndFullScreenDevicesPresent) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND window = test::make_window(320, 200);
    ASSERT_NE(window, nullptr);
    D3DPRESENT_PARAMETERS fullscreen = windowed(window, 320, 200);
    fullscreen.BackBufferFormat = D3DFMT_A8R8G8B8;
    fullscreen.Windowed = 0;
    fullscreen.FullScreen_RefreshRateInHz = 60;
    for (D3DPRESENT_PARAMETERS p : {windowed(window, 320, 200), fullscreen}) {
        // Copied before the call, since CreateDevice gets a pointer through which it could change
        // p.
        D3DFORMAT format = p.BackBufferFormat;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
        IDirect3DSurface9* rt = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &rt), D3D_OK);
        D3DSURFACE_DESC desc;
        rt->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 320u);
        EXPECT_EQ(desc.Height, 200u);
        EXPECT_EQ(desc.Format, format);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1, 0);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The held render target outlives the device's last other reference.
        device->Release();
        D3DLOCKED_RECT lr;
        ASSERT_EQ(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(lr.Pitch, 320 * 4);
        // The colour must outlast both Present and the device's release. The mask drops the top
        // byte, which is alpha in one of the two formats and unused in the other.
        EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0] & 0xFFFFFF, 0x102030u);
        rt->UnlockRect();
        EXPECT_EQ(rt->Release(), 0u);
    }
    d3d->Release();
    DestroyWindow(window);
}

TEST(D3D9Texture, CreationIsValidated) {
    IDirect3DDevice9* device = d3d9_test_create_device(16, 16, D3DFMT_X8R8G8B8);
    struct Case {
        UINT w, h, levels;
        D3DFORMAT format;
        bool ok;
        DWORD level_count;
    };
    // A level count of 0 asks for the full chain down to 1 x 1: 256 halves eight times, giving 9
    // levels, and 4096 twelve times, giving 13. Ten levels of 256 x 64 are therefore one too many.
    // Two sides of 0xFFFFFFFF multiply to 1 in 32 bits, so a check on the wrapped product alone
    // would let them through.
    const Case cases[] = {
        {256, 64, 1, D3DFMT_A8R8G8B8, true, 1},  {256, 64, 0, D3DFMT_X8R8G8B8, true, 9},
        {4096, 1, 0, D3DFMT_A8R8G8B8, true, 13}, {30, 20, 3, D3DFMT_A8R8G8B8, true, 3},
        {256, 64, 10, D3DFMT_A8R8G8B8, false, 0}, {0, 64, 1, D3DFMT_A8R8G8B8, false, 0},
        {4097, 4, 1, D3DFMT_A8R8G8B8, false, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 1, D3DFMT_A8R8G8B8, false, 0},
        {64, 64, 1, D3DFMT_R5G6B5, false, 0},    {64, 64, 1, D3DFMT_R8G8B8, false, 0},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        HRESULT r = device->CreateTexture(c.w, c.h, c.levels, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr);
        EXPECT_EQ(SUCCEEDED(r), c.ok) << c.w << "x" << c.h << " levels " << c.levels;
        if (!c.ok) {
            EXPECT_EQ(tex, nullptr);
            continue;
        }
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->GetLevelCount(), c.level_count);
        D3DSURFACE_DESC last;
        ASSERT_EQ(tex->GetLevelDesc(c.level_count - 1, &last), D3D_OK);
        // The shorter side can shift down to 0 before the longer one reaches 1, and its size then
        // stays at 1: level 8 of 256 x 64 has 64 >> 8 = 0, so its height is 1.
        UINT lw = c.w >> (c.level_count - 1), lh = c.h >> (c.level_count - 1);
        EXPECT_EQ(last.Width, lw ? lw : 1);
        EXPECT_EQ(last.Height, lh ? lh : 1);
        EXPECT_EQ(last.Format, c.format);
        EXPECT_EQ(last.Pool, D3DPOOL_MANAGED);
        EXPECT_LT(tex->GetLevelDesc(c.level_count, &last), 0);
        tex->Release();
    }
    device->Release();
}

TEST(D3D9Texture, SurfacesLockAndShareTheTexturesCount) {
    IDirect3DDevice9* device = d3d9_test_create_device(16, 16, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level1), D3D_OK);
    D3DSURFACE_DESC desc;
    level1->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    D3DLOCKED_RECT lr;
    // Right and bottom are exclusive, so this is the 2 x 1 block at column 1, row 1 of the 4 x 2
    // level.
    RECT sub = {1, 1, 3, 2};
    ASSERT_EQ(level1->LockRect(&lr, &sub, 0), D3D_OK);
    // The pitch is that of the whole level, 4 texels of 4 bytes, not of the locked part.
    EXPECT_EQ(lr.Pitch, 16);
    // The refused lock must leave lr as it was, because the write that follows goes through its
    // pBits.
    EXPECT_LT(level1->LockRect(&lr, nullptr, 0), 0);  // already locked
    static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678;
    EXPECT_EQ(level1->UnlockRect(), D3D_OK);
    EXPECT_LT(level1->UnlockRect(), 0);
    ASSERT_EQ(tex->LockRect(1, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[5], 0x12345678u);  // row 1, column 1
    tex->UnlockRect(1);
    RECT outside = {0, 0, 5, 2};
    EXPECT_LT(tex->LockRect(1, &lr, &outside, 0), 0);
    EXPECT_EQ(level1->Release(), 1u);  // the texture's own count
    // A texture bound and released by the application stays usable until unbound; the
    // device itself lives until its last texture goes.
    device->SetTexture(0, tex);
    EXPECT_EQ(tex->Release(), 0u);
    device->BeginScene();
    device->SetFVF(d3dtest::FVF);
    EXPECT_EQ(d3dtest::draw_quads(device, d3dtest::quad(0, 0, 4, 4, 0xFFFFFFFF)), D3D_OK);
    device->EndScene();
    IDirect3DTexture9* kept = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kept, nullptr);
    // The 1 left is kept's hold on the device; the bound texture, already released by the
    // application, adds nothing.
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(kept->Release(), 0u);
}

TEST(D3D9Device, DrawCallsAreChecked) {
    d3dtest::Target t(16, 16);
    std::vector<Vertex> q = d3dtest::quad(0, 0, 4, 4, 0xFFFFFFFF);
    uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
    IDirect3DDevice9* d = t.device;
    d->SetFVF(d3dtest::FVF);
    // A stride of 20 is less than the 28 bytes that the vertex format needs. The next two calls
    // have a valid stride but fail for a line list and for null indices.
    EXPECT_LT(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q.data(), 20), 0);
    EXPECT_LT(d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 4, 1, idx, D3DFMT_INDEX16, q.data(), 28), 0);
    EXPECT_LT(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, nullptr, D3DFMT_INDEX16, q.data(), 28), 0);
    d->SetFVF(D3DFVF_DIFFUSE);  // no pre-transformed position
    EXPECT_LT(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q.data(), 28), 0);
    d->SetFVF(d3dtest::FVF);
    // Target has already begun a scene, so this ends it. Drawing and a second EndScene must then
    // fail until BeginScene, which in turn cannot be nested.
    d->EndScene();
    EXPECT_LT(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q.data(), 28), 0);
    EXPECT_LT(d->EndScene(), 0);
    d->BeginScene();
    EXPECT_LT(d->BeginScene(), 0);
    // Indices past the declared vertex range drop their triangle only.
    uint16_t bad[6] = {0, 1, 2, 3, 2, 9};
    d3dtest::set_states(d, D3DBLEND_ONE, D3DBLEND_ZERO, D3DTEXF_POINT, false);
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, bad, D3DFMT_INDEX16, q.data(), 28), D3D_OK);
    test::Image img = t.image();
    EXPECT_EQ(img.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.at(3, 3), 0xFF000000u);
    // A strip with 32-bit indices and an offset vertex range draws the whole quad.
    std::vector<Vertex> s = {q[0], q[0], q[1], q[2], q[3]};
    for (Vertex& v : s) v.x += 8;
    uint32_t strip[4] = {1, 2, 3, 4};
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 1, 4, 2, strip, D3DFMT_INDEX32, s.data(), 28), D3D_OK);
    img = t.image();
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 12; ++x) EXPECT_EQ(img.at(x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST(D3D9Device, LostDeviceCycle) {
    d3dtest::Target t(16, 16, 0xFF000000);
    IDirect3DDevice9* d = t.device;
    t.device->EndScene();
    IDirect3DSurface9* rt = nullptr;
    d->GetRenderTarget(0, &rt);
    IDirect3DTexture9* tex = d3dtest::make_texture(d, 1, 1, D3DFMT_X8R8G8B8, {0xFF00FF00});
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // With 2, the first two TestCooperativeLevel calls below report the device lost and the third
    // reports it ready for Reset. The Reset, Present and Clear calls between them fail without
    // using up that count.
    ASSERT_TRUE(d3d9_test_lose_device(d, 2));
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    EXPECT_EQ(d->Reset(&p), D3DERR_DEVICELOST);
    EXPECT_LT(d->Present(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_LT(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0), 0);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Reset(&p), D3DERR_DEVICELOST);  // not resettable until a check says so
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->Reset(&p), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Textures and the held render target survive; states are back to their defaults
    // (blending off, texture unbound, modulate with the diffuse colour).
    d->BeginScene();
    d->SetTexture(0, tex);
    d->SetFVF(d3dtest::FVF);
    // White leaves the green texture's colour unchanged when modulated. Mixing by its alpha of
    // 0x20 would let only about 32 of 255 through over black, so the full green expected below
    // needs such blending to be off.
    d3dtest::draw_quads(d, d3dtest::quad(0, 0, 4, 4, 0x20FFFFFF));
    d->EndScene();
    D3DLOCKED_RECT lr;
    ASSERT_EQ(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[0], 0xFF00FF00u);
    rt->UnlockRect();
    d->SetTexture(0, nullptr);
    tex->Release();
    rt->Release();
}

}  // namespace

namespace {

TEST(RecordingDevice, RecordsCallsInOrderAndForwards) {
    IDirect3DDevice9* real = d3d9_test_create_device(8, 8, D3DFMT_X8R8G8B8);
    auto* rec = new test::RecordingDevice(real);
    real->Release();
    rec->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    rec->BeginScene();
    rec->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    rec->SetTexture(0, nullptr);
    rec->SetFVF(d3dtest::FVF);
    std::vector<Vertex> q = d3dtest::quad(2, 2, 3, 3, 0xFFFF0000);
    uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
    rec->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q.data(), sizeof(Vertex));
    q[0].x = 100;  // the recorded copy keeps the vertices as drawn
    rec->EndScene();
    // Constants appear as numbers: 324 is 4 + 64 + 256 for the position, diffuse and one-texture
    // FVF bits, and 101 is D3DFMT_INDEX16. Pointers become ptr or null, so the text does not
    // depend on addresses. Clear's depth value is left out, which is why five arguments stand for
    // six.
    EXPECT_EQ(rec->texts(), (std::vector<std::string>{
                                "Clear(0,null,1,0xFF000000,0)", "BeginScene()", "SetRenderState(27,0)",
                                "SetTexture(0,null)", "SetFVF(324)", "DrawIndexedPrimitiveUP(4,0,4,2,ptr,101,28)",
                                "EndScene()"}));
    const test::DeviceCall& draw = rec->calls()[5];
    EXPECT_EQ(draw.indices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
    std::vector<Vertex> copied = draw.vertices_as<Vertex>();
    ASSERT_EQ(copied.size(), 4u);
    // Half a pixel less than the 2 given to quad(), the usual Direct3D 9 shift that lines texels
    // up with pixel centres. The 100 written after the call must not show.
    EXPECT_EQ(copied[0].x, 1.5f);
    // read_target() works through the recorder and may add calls of its own, so it comes after the
    // list is compared.
    EXPECT_EQ(d3dtest::read_target(rec).at(3, 3), 0xFFFF0000u);  // forwarded to the real device
    EXPECT_EQ(rec->count("SetFVF"), 1);
    EXPECT_EQ(rec->Release(), 0u);
}

}  // namespace
