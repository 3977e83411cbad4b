// The device probe: draws a fixed table of scenes through the Direct3D 9 calls the subsystems
// make (pre-transformed textured and coloured triangles, stage 0 MODULATE, point and linear
// sampling, wrap addressing, the blend factors) and writes each scene's back buffer to one
// file. The same source is built against the software device and, for Windows, against the
// real Direct3D 9, so that the two outputs can be compared pixel for pixel. Textures are made
// with CreateTexture and LockRect, so that nothing but the device is compared.
//
// Usage: pakro-probe OUTPUT. The output is the line "pakro-probe 1", then per scene a line
// "NAME WIDTH HEIGHT" followed by WIDTH x HEIGHT pixels of 4 bytes (B, G, R, X), top row first.
// Exit code 0 when every scene was written, 1 otherwise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"

#define PROBE_SIZE 128
#define PROBE_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)

namespace {

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
static_assert(sizeof(Vertex) == 28, "the vertex layout of FVF 0x144");

struct Probe {
    IDirect3DDevice9* device;
    IDirect3DTexture9* checker8;   // 8 x 8, every texel its own colour, alpha varying
    IDirect3DTexture9* checker16;  // 16 x 16, the same kind
    IDirect3DTexture9* glyph;      // 16 x 16 white with an alpha coverage pattern
};

// Up to 64 triangles at a time, as the subsystems draw: indexed lists from user memory.
void draw_triangles(IDirect3DDevice9* device, const Vertex* vertices, UINT vertex_count,
                    const WORD* indices, UINT triangle_count) {
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, vertex_count, triangle_count, indices,
                                   D3DFMT_INDEX16, vertices, sizeof(Vertex));
}

// A quad from its four corners (clockwise from the top-left) as two triangles 0-1-2, 0-2-3.
void draw_quad_corners(IDirect3DDevice9* device, const float (&x)[4], const float (&y)[4],
                       const DWORD (&color)[4], const float (&u)[4], const float (&v)[4]) {
    Vertex q[4];
    for (int i = 0; i < 4; ++i) q[i] = {x[i], y[i], 0.0f, 1.0f, color[i], u[i], v[i]};
    static const WORD INDICES[6] = {0, 1, 2, 0, 2, 3};
    draw_triangles(device, q, 4, INDICES, 2);
}

void draw_rect(IDirect3DDevice9* device, float x0, float y0, float x1, float y1, DWORD color,
               float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
    draw_quad_corners(device, {x0, x1, x1, x0}, {y0, y0, y1, y1}, {color, color, color, color},
                      {u0, u1, u1, u0}, {v0, v0, v1, v1});
}

void set_blend(IDirect3DDevice9* device, DWORD enabled, DWORD src, DWORD dest) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, enabled);
    device->SetRenderState(D3DRS_SRCBLEND, src);
    device->SetRenderState(D3DRS_DESTBLEND, dest);
}

void set_filter(IDirect3DDevice9* device, DWORD filter) {
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
}

// The states the sprite and text passes set, blending off and no texture.
void reset_states(IDirect3DDevice9* device) {
    device->SetVertexShader(nullptr);
    device->SetFVF(PROBE_FVF);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    set_filter(device, D3DTEXF_POINT);
    set_blend(device, 0, D3DBLEND_ONE, D3DBLEND_ZERO);
    device->SetTexture(0, nullptr);
}

IDirect3DTexture9* make_texture(IDirect3DDevice9* device, UINT side, bool glyph) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    for (UINT y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<size_t>(y) * locked.Pitch);
        for (UINT x = 0; x < side; ++x) {
            if (glyph) {
                // A ring with soft edges, as a rendered glyph's coverage looks.
                const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - 7.5f;
                const float ring = std::fabs(std::sqrt(dx * dx + dy * dy) - 5.0f);
                const int alpha = ring >= 2.0f ? 0 : static_cast<int>((2.0f - ring) * 127.5f);
                row[x] = static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu;
            } else {
                const uint32_t r = (x * 255) / (side - 1), g = (y * 255) / (side - 1);
                const uint32_t b = ((x ^ y) & 1) ? 0xE0 : 0x20;
                const uint32_t a = 0x40 + ((x + y) * 0xBF) / (2 * (side - 1));
                row[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
    }
    texture->UnlockRect(0);
    return texture;
}

// Scenes. Each starts from reset_states on a cleared target and draws between BeginScene
// and EndScene.

// Rectangles on integer corners: each covers exactly its pixels.
void scene_fill_integer(Probe& p) {
    draw_rect(p.device, 10, 10, 30, 20, 0xFFFF0000u);
    draw_rect(p.device, 40, 5, 41, 6, 0xFF00FF00u);
    draw_rect(p.device, 50, 50, 50, 60, 0xFF0000FFu);  // zero width: nothing
    draw_rect(p.device, 0, 100, 128, 128, 0xFF808080u);
    draw_rect(p.device, -20, -20, 5, 5, 0xFFFFFF00u);  // partly off the target
}

// Edges through pixel centres: the top-left rule decides.
void scene_fill_half(Probe& p) {
    draw_rect(p.device, 10.5f, 10.5f, 20.5f, 20.5f, 0xFFFF0000u);
    draw_rect(p.device, 30.5f, 10, 31.5f, 11, 0xFF00FF00u);
    draw_rect(p.device, 40, 40.5f, 60, 41.5f, 0xFF0000FFu);
    draw_rect(p.device, 70.5f, 70.5f, 70.75f, 90.5f, 0xFFFFFFFFu);  // narrower than a pixel
}

// Odd sub-pixel corners, away from pixel centres.
void scene_fill_subpixel(Probe& p) {
    draw_rect(p.device, 10.25f, 10.75f, 20.625f, 30.125f, 0xFFFF0000u);
    draw_rect(p.device, 40.1f, 40.9f, 41.3f, 42.2f, 0xFF00FF00u);
    draw_quad_corners(p.device, {60.3f, 100.7f, 90.2f, 55.9f}, {20.4f, 30.1f, 70.8f, 60.6f},
                      {0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu}, {0, 1, 1, 0},
                      {0, 0, 1, 1});
    // A sliver of a triangle.
    const Vertex sliver[3] = {{5.2f, 80.3f, 0, 1, 0xFFFFFFFFu, 0, 0},
                              {120.7f, 83.6f, 0, 1, 0xFFFFFFFFu, 0, 0},
                              {5.9f, 81.1f, 0, 1, 0xFFFFFFFFu, 0, 0}};
    static const WORD ONE[3] = {0, 1, 2};
    draw_triangles(p.device, sliver, 3, ONE, 1);
}

// Shared edges drawn additively: every pixel is covered once, never twice or not at all.
void scene_shared_edges(Probe& p) {
    set_blend(p.device, 1, D3DBLEND_ONE, D3DBLEND_ONE);
    const DWORD grey = 0xFF404040u;
    draw_rect(p.device, 10.3f, 10.6f, 20.7f, 30.2f, grey);
    draw_rect(p.device, 20.7f, 10.6f, 30.1f, 30.2f, grey);
    draw_rect(p.device, 10.3f, 30.2f, 30.1f, 40.5f, grey);
    // A fan of 16 triangles around an off-centre point.
    Vertex fan[17];
    WORD indices[48];
    fan[0] = {84.37f, 64.61f, 0, 1, grey, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const double a = i * 6.283185307179586 / 16 + 0.1;
        fan[i + 1] = {static_cast<float>(84.37 + 38.2 * std::cos(a)),
                      static_cast<float>(64.61 + 38.2 * std::sin(a)), 0, 1, grey, 0, 0};
        indices[3 * i] = 0;
        indices[3 * i + 1] = static_cast<WORD>(i + 1);
        indices[3 * i + 2] = static_cast<WORD>(i == 15 ? 1 : i + 2);
    }
    draw_triangles(p.device, fan, 17, indices, 16);
}

// Point sampling with texels on pixels (corners at -0.5), magnified 3 times, minified
// 16 to 12; no sample falls on a texel boundary.
void scene_point_mapping(Probe& p) {
    p.device->SetTexture(0, p.checker8);
    draw_rect(p.device, 1.5f, 1.5f, 9.5f, 9.5f, 0xFFFFFFFFu);
    draw_rect(p.device, 11.5f, 1.5f, 35.5f, 25.5f, 0xFFFFFFFFu);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 39.5f, 1.5f, 51.5f, 13.5f, 0xFFFFFFFFu);
    draw_rect(p.device, 59.5f, 1.5f, 75.5f, 17.5f, 0xFFFFFFFFu);
}

// Bilinear sampling at texel centres gives the texels themselves.
void scene_bilinear_centres(Probe& p) {
    set_filter(p.device, D3DTEXF_LINEAR);
    p.device->SetTexture(0, p.checker8);
    draw_rect(p.device, 1.5f, 1.5f, 9.5f, 9.5f, 0xFFFFFFFFu);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 59.5f, 1.5f, 75.5f, 17.5f, 0xFFFFFFFFu);
}

// Bilinear magnification by 3 and by 5 at an odd offset, and minification 16 to 12.
void scene_bilinear_scaled(Probe& p) {
    set_filter(p.device, D3DTEXF_LINEAR);
    p.device->SetTexture(0, p.checker8);
    draw_rect(p.device, 11.5f, 1.5f, 35.5f, 25.5f, 0xFFFFFFFFu);
    draw_rect(p.device, 10.3f, 40.7f, 50.3f, 80.7f, 0xFFFFFFFFu);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 39.5f, 1.5f, 51.5f, 13.5f, 0xFFFFFFFFu);
}

// Coordinates from -1 to 2: the texture repeats three times each way.
void scene_wrap_point(Probe& p) {
    p.device->SetTexture(0, p.checker8);
    draw_rect(p.device, 3.5f, 3.5f, 75.5f, 75.5f, 0xFFFFFFFFu, -1, -1, 2, 2);
}

void scene_wrap_bilinear(Probe& p) {
    set_filter(p.device, D3DTEXF_LINEAR);
    scene_wrap_point(p);
}

// Texture times diffuse colour, with blending off.
void scene_modulate_texture(Probe& p) {
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 3.5f, 3.5f, 19.5f, 19.5f, 0xC080FF40u);
    draw_rect(p.device, 23.5f, 3.5f, 39.5f, 19.5f, 0xFFFFFFFFu);
    draw_rect(p.device, 43.5f, 3.5f, 59.5f, 19.5f, 0x00000000u);
}

// With no texture set the stage reads opaque white: the diffuse colour passes as it is.
void scene_diffuse_only(Probe& p) {
    draw_rect(p.device, 43, 3, 60, 20, 0x80123456u);
    draw_rect(p.device, 3, 43, 20, 60, 0x00FEDCBAu);
}

// Both of the above blended with SRCALPHA / INVSRCALPHA.
void scene_modulate_blended(Probe& p) {
    set_blend(p.device, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 3.5f, 23.5f, 19.5f, 39.5f, 0xC080FF40u);
    p.device->SetTexture(0, nullptr);
    draw_rect(p.device, 23, 23, 40, 40, 0x80123456u);
}

// Colours interpolated across a quad from four different corners.
void scene_gouraud(Probe& p) {
    draw_quad_corners(p.device, {4, 124, 124, 4}, {4, 4, 64, 64},
                      {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}, {0, 1, 1, 0},
                      {0, 0, 1, 1});
    draw_quad_corners(p.device, {10.5f, 100.25f, 60.75f, 2.0f}, {70.5f, 72.0f, 125.0f, 110.0f},
                      {0xFF000000u, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu}, {0, 1, 1, 0},
                      {0, 0, 1, 1});
}

// Factors first to last: one row per factor, one 4 x 4 cell per source and destination
// pair. The destination cells are drawn first with blending off.
const DWORD BLEND_SOURCES[4] = {0x80FF8000u, 0x40204080u, 0xFFFFFFFFu, 0x00FFFFFFu};
const DWORD BLEND_DESTS[3] = {0xFF000000u, 0xFFFFFFFFu, 0xFF8040C0u};

void blend_grid(Probe& p, bool factor_is_source, DWORD first, DWORD last) {
    for (DWORD factor = first; factor <= last; ++factor) {
        const float y = 4.0f * static_cast<float>(factor - first) + 2;
        set_blend(p.device, 0, D3DBLEND_ONE, D3DBLEND_ZERO);
        for (int s = 0; s < 4; ++s)
            for (int d = 0; d < 3; ++d) {
                const float x = 4.0f * static_cast<float>(s * 3 + d) + 2;
                draw_rect(p.device, x, y, x + 4, y + 4, BLEND_DESTS[d]);
            }
        if (factor_is_source)
            set_blend(p.device, 1, factor, D3DBLEND_ZERO);
        else
            set_blend(p.device, 1, D3DBLEND_ZERO, factor);
        for (int s = 0; s < 4; ++s)
            for (int d = 0; d < 3; ++d) {
                const float x = 4.0f * static_cast<float>(s * 3 + d) + 2;
                draw_rect(p.device, x, y, x + 4, y + 4, BLEND_SOURCES[s]);
            }
    }
}

// All 13 as the source factor; the two BOTH factors also set the destination's.
void scene_blend_source(Probe& p) { blend_grid(p, true, D3DBLEND_ZERO, D3DBLEND_BOTHINVSRCALPHA); }
// ZERO to SRCALPHASAT as the destination factor.
void scene_blend_dest(Probe& p) { blend_grid(p, false, D3DBLEND_ZERO, D3DBLEND_SRCALPHASAT); }
// BOTHSRCALPHA and BOTHINVSRCALPHA as the destination factor, which Direct3D 9 defines
// for the source factor only.
void scene_blend_dest_both(Probe& p) {
    blend_grid(p, false, D3DBLEND_BOTHSRCALPHA, D3DBLEND_BOTHINVSRCALPHA);
}

// Blending switched off, with factors that would otherwise change the result: the texels
// are written as they are.
void scene_blend_off(Probe& p) {
    draw_rect(p.device, 0, 0, 128, 64, 0xFF8040C0u);
    set_blend(p.device, 0, D3DBLEND_ZERO, D3DBLEND_ONE);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 7.5f, 7.5f, 23.5f, 23.5f, 0xFFFFFFFFu);
}

// The usual pair over flat colours.
void scene_blend_pair(Probe& p) {
    draw_rect(p.device, 0, 0, 64, 128, 0xFF8040C0u);
    draw_rect(p.device, 64, 0, 128, 128, 0xFFFFFFFFu);
    set_blend(p.device, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    p.device->SetTexture(0, p.checker16);
    draw_rect(p.device, 55.5f, 7.5f, 71.5f, 23.5f, 0xFFFFFFFFu);
    draw_rect(p.device, 55.5f, 37.5f, 71.5f, 53.5f, 0x80FF8040u);
}

// A quad 6000 pixels on a side, rotated by 30 degrees, one edge crossing the target
// through (64.3, 61.7) and the rest of it far outside.
void scene_huge_rotated(Probe& p) {
    const double dx = std::cos(0.5235987755982988), dy = std::sin(0.5235987755982988);
    const double ax = 64.3 - 3000 * dx, ay = 61.7 - 3000 * dy;
    const double bx = 64.3 + 3000 * dx, by = 61.7 + 3000 * dy;
    const double nx = -6000 * dy, ny = 6000 * dx;
    const float x[4] = {static_cast<float>(ax), static_cast<float>(bx), static_cast<float>(bx + nx),
                        static_cast<float>(ax + nx)};
    const float y[4] = {static_cast<float>(ay), static_cast<float>(by), static_cast<float>(by + ny),
                        static_cast<float>(ay + ny)};
    draw_quad_corners(p.device, x, y, {0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u},
                      {0, 1, 1, 0}, {0, 0, 1, 1});
}

// The text pass: glyph coverage in a texture's alpha, point sampled with its texels on
// pixels, coloured by the diffuse colour and blended over what lies beneath.
void scene_text_pass(Probe& p) {
    draw_rect(p.device, 0, 0, 128, 64, 0xFF203040u);
    set_blend(p.device, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    p.device->SetTexture(0, p.glyph);
    for (int i = 0; i < 6; ++i) {
        const float x = 3.5f + 18.0f * static_cast<float>(i);
        draw_rect(p.device, x, 10.5f, x + 16, 26.5f, i % 2 ? 0xFFFF8000u : 0xFFFFFFFFu);
        draw_rect(p.device, x, 70.5f, x + 16, 86.5f, 0x80FFFFFFu);
    }
}

struct Scene {
    const char* name;
    DWORD clear;
    void (*draw)(Probe&);
};

const Scene SCENES[] = {
    {"fill_integer", 0xFF000000u, scene_fill_integer},
    {"fill_half", 0xFF000000u, scene_fill_half},
    {"fill_subpixel", 0xFF000000u, scene_fill_subpixel},
    {"shared_edges", 0xFF000000u, scene_shared_edges},
    {"point_mapping", 0xFF102030u, scene_point_mapping},
    {"bilinear_centres", 0xFF102030u, scene_bilinear_centres},
    {"bilinear_scaled", 0xFF102030u, scene_bilinear_scaled},
    {"wrap_point", 0xFF000000u, scene_wrap_point},
    {"wrap_bilinear", 0xFF000000u, scene_wrap_bilinear},
    {"modulate_texture", 0xFF607080u, scene_modulate_texture},
    {"diffuse_only", 0xFF607080u, scene_diffuse_only},
    {"modulate_blended", 0xFF607080u, scene_modulate_blended},
    {"gouraud", 0xFF000000u, scene_gouraud},
    {"blend_source", 0xFF000000u, scene_blend_source},
    {"blend_dest", 0xFF000000u, scene_blend_dest},
    {"blend_dest_both", 0xFF000000u, scene_blend_dest_both},
    {"blend_off", 0xFF000000u, scene_blend_off},
    {"blend_pair", 0xFF000000u, scene_blend_pair},
    {"huge_rotated", 0xFF000000u, scene_huge_rotated},
    {"text_pass", 0xFF000000u, scene_text_pass},
};

// Writes the back buffer's rows, top row first.
bool write_target(IDirect3DDevice9* device, const char* name, FILE* out) {
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target))) return false;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    bool written = false;
    if (SUCCEEDED(target->GetDesc(&desc)) &&
        SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        std::fprintf(out, "%s %u %u\n", name, desc.Width, desc.Height);
        written = true;
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            written = written && std::fwrite(row, 4, desc.Width, out) == desc.Width;
        }
        target->UnlockRect();
    }
    target->Release();
    return written;
}

LRESULT CALLBACK probe_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND probe_window() {
    WNDCLASSEXA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = probe_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "pakroprobe";
    RegisterClassExA(&wc);
    const int frame_x = 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int frame_y = 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    return CreateWindowExA(0, "pakroprobe", "pakro-probe", WS_VISIBLE | WS_SYSMENU, 0, 0,
                           PROBE_SIZE + frame_x, PROBE_SIZE + frame_y, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

IDirect3DDevice9* probe_device(IDirect3D9* d3d, HWND window) {
    D3DDISPLAYMODE mode;
    std::memset(&mode, 0, sizeof mode);
    d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof params);
    params.BackBufferWidth = PROBE_SIZE;
    params.BackBufferHeight = PROBE_SIZE;
    params.BackBufferFormat = mode.Format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = 1;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    IDirect3DDevice9* device = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device)))
        return nullptr;
    return device;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pakro-probe OUTPUT\n");
        return 2;
    }
    HWND window = probe_window();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = d3d != nullptr ? probe_device(d3d, window) : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "pakro-probe: no Direct3D 9 device\n");
        return 1;
    }
    Probe p{device, make_texture(device, 8, false), make_texture(device, 16, false),
            make_texture(device, 16, true)};
    FILE* out = std::fopen(argv[1], "wb");
    bool ok = out != nullptr && p.checker8 != nullptr && p.checker16 != nullptr && p.glyph != nullptr;
    if (ok) std::fprintf(out, "pakro-probe 1\n");
    for (const Scene& scene : SCENES) {
        if (!ok) break;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, scene.clear, 1.0f, 0);
        device->BeginScene();
        reset_states(device);
        scene.draw(p);
        device->EndScene();
        ok = write_target(device, scene.name, out);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    for (IDirect3DTexture9* t : {p.checker8, p.checker16, p.glyph})
        if (t != nullptr) t->Release();
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    if (!ok) std::fprintf(stderr, "pakro-probe: could not write %s\n", argv[1]);
    return ok ? 0 : 1;
}
