// The overlay font: D3DXCreateFontA and ID3DXFont::DrawTextA on the device it was created
// on, laying text out as D3DX does with GDI's glyphs. Text is code page 932, drawn from
// the rectangle's top-left corner: each glyph's ink at the caret plus its origin, with the
// baseline at the line top plus the ascent, the caret stepping by GDI's advances (see
// d3dx9_font_face.cpp). A line feed, a carriage return or the pair starts a new line one
// line height (ascent + descent) down; nothing wraps. A zero byte ends the text: the
// terminating zero a caller counts in stays blank, as Windows' glyphs for control
// characters most likely show (Wine draws the face's missing-glyph box there); other
// control characters step the caret and draw nothing. Output is clipped to the rectangle
// unless DT_NOCLIP is given; other format bits and the sprite are ignored.
// Glyphs are cached in one managed A8R8G8B8 texture, white with alpha from GDI's 65
// levels, in rows of line height; when it is full the pending quads are drawn and the
// cache starts over. Quads are pre-transformed (XYZRHW | DIFFUSE | TEX1) with their
// corners on integer pixels shifted by -0.5, so each texel covers exactly one pixel and
// point sampling keeps the text crisp; their diffuse is the colour, and they are drawn
// under the blending and stage states the caller set. Texture stage 0 is left empty
// afterwards.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/d3dx9_font.h"
#include "platform/win32/win32_codepage.h"

#define FONT_BATCH_QUADS 256
#define FONT_ATLAS_MIN_SIDE 64
#define FONT_ATLAS_MAX_SIDE 4096
#define FONT_ATLAS_ROWS 32
#define FONT_VERTEX_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)

namespace {

struct FontVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(FontVertex) == 28, "FVF 0x144 vertex");

// A glyph's ink box in the atlas (x, y) and from the caret and line top, and its advance.
struct CachedGlyph {
    int x;
    int y;
    int left;
    int top;
    int width;  // 0: nothing to draw
    int height;
    int advance;
};

// Clip and glyph rectangles in 64 bits, so that pen positions never overflow.
struct Box {
    int64_t left, top, right, bottom;
    // Edges are half-open. Intersecting disjoint boxes gives inverted edges, for example left 10
    // and right 5, and the <= tests report that as empty too.
    bool empty() const { return right <= left || bottom <= top; }
    Box intersect(const Box& o) const {
        return Box{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                   std::min(bottom, o.bottom)};
    }
};

class OverlayFont final : public ID3DXFont {
public:
    OverlayFont(IDirect3DDevice9* device, FontFace* face, IDirect3DTexture9* atlas, int side)
        : device_(device), face_(face), atlas_(atlas), side_(side) {
        device_->AddRef();
        for (uint16_t q = 0; q < FONT_BATCH_QUADS; ++q) {
            // Corners are numbered top-left, top-right, bottom-left, bottom-right, and the two
            // triangles share the 1-2 diagonal. Quad 1 gets 4, 5, 6, 6, 5, 7; the last index, 255
            // * 4 + 3 = 1023, fits 16 bits. The pattern does not depend on the text, so it is
            // built once.
            const uint16_t corner[6] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; ++k) indices_[q * 6 + k] = static_cast<uint16_t>(q * 4 + corner[k]);
        }
    }

    ULONG AddRef() override { return ++references_; }

    ULONG Release() override {
        // The count is copied to a local because the member no longer exists after delete.
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    INT DrawTextA(ID3DXSprite* sprite, LPCSTR text, INT count, LPRECT rect, DWORD format,
                  D3DCOLOR color) override;

private:
    ~OverlayFont() override {
        atlas_->Release();
        device_->Release();
        font_face_close(face_);
    }

    const CachedGlyph& glyph(char32_t code_point);
    bool place(int width, int* x, int* y);
    void upload(int x, int y, const GlyphBitmap& bitmap);
    void add_quad(const Box& screen, int texel_x, int texel_y, D3DCOLOR color);
    void flush();

    ULONG references_ = 1;
    IDirect3DDevice9* device_;
    FontFace* face_;
    IDirect3DTexture9* atlas_;
    int side_;
    int row_x_ = 0;
    int row_y_ = 0;
    std::unordered_map<char32_t, CachedGlyph> cache_;
    FontVertex vertices_[FONT_BATCH_QUADS * 4];
    uint16_t indices_[FONT_BATCH_QUADS * 6];
    // Quads queued in vertices_. It stays below FONT_BATCH_QUADS between calls because add_quad()
    // flushes on reaching it.
    int pending_ = 0;
    // Whether the current DrawTextA has already put the atlas on stage 0.
    bool texture_bound_ = false;
};

bool OverlayFont::place(int width, int* x, int* y) {
    const int height = font_face_ascent(face_) + font_face_descent(face_);
    if (row_x_ + width > side_) {
        row_x_ = 0;
        row_y_ += height;
    }
    if (row_y_ + height > side_) return false;
    *x = row_x_;
    *y = row_y_;
    row_x_ += width;
    return true;
}

void OverlayFont::upload(int x, int y, const GlyphBitmap& bitmap) {
    const int width = bitmap.width;
    RECT area{x, y, x + width, y + bitmap.height};
    D3DLOCKED_RECT locked{};
    if (FAILED(atlas_->LockRect(0, &locked, &area, 0))) return;
    for (int row = 0; row < bitmap.height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<ptrdiff_t>(row) * locked.Pitch);
        const uint8_t* in = bitmap.alpha + static_cast<size_t>(row) * width;
        for (int column = 0; column < width; ++column) {
            out[column] = (static_cast<uint32_t>(in[column]) << 24) | 0x00FFFFFFu;
        }
    }
    atlas_->UnlockRect(0);
}

const CachedGlyph& OverlayFont::glyph(char32_t code_point) {
    auto found = cache_.find(code_point);
    if (found != cache_.end()) return found->second;

    GlyphBitmap bitmap{};
    font_face_render(face_, code_point, &bitmap);
    CachedGlyph entry{0, 0, bitmap.left, bitmap.top, bitmap.width, bitmap.height, bitmap.advance};
    if (entry.width > side_) entry.width = 0;  // wider than the whole atlas: not drawn
    if (entry.width > 0) {
        if (!place(entry.width, &entry.x, &entry.y)) {
            // The atlas is full: draw what refers to it, then start the cache over.
            flush();
            cache_.clear();
            row_x_ = 0;
            row_y_ = 0;
            place(entry.width, &entry.x, &entry.y);
        }
        upload(entry.x, entry.y, bitmap);
    }
    return cache_.emplace(code_point, entry).first->second;
}

void OverlayFont::add_quad(const Box& screen, int texel_x, int texel_y, D3DCOLOR color) {
    const float inverse_side = 1.0f / static_cast<float>(side_);
    // Direct3D 9 puts pixel centres on whole coordinates. A box from 10 to 18 becomes 9.5 to 17.5,
    // so the centre of pixel 10 lies half a texel inside the quad, on the centre of its first
    // texel.
    const float x0 = static_cast<float>(screen.left) - 0.5f;
    const float y0 = static_cast<float>(screen.top) - 0.5f;
    const float x1 = static_cast<float>(screen.right) - 0.5f;
    const float y1 = static_cast<float>(screen.bottom) - 0.5f;
    const float u0 = static_cast<float>(texel_x) * inverse_side;
    const float v0 = static_cast<float>(texel_y) * inverse_side;
    // The texel span equals the screen span, so a clipped box shows fewer texels and is not
    // stretched.
    const float u1 = static_cast<float>(texel_x + (screen.right - screen.left)) * inverse_side;
    const float v1 = static_cast<float>(texel_y + (screen.bottom - screen.top)) * inverse_side;
    FontVertex* v = &vertices_[pending_ * 4];
    v[0] = FontVertex{x0, y0, 0.0f, 1.0f, color, u0, v0};
    v[1] = FontVertex{x1, y0, 0.0f, 1.0f, color, u1, v0};
    v[2] = FontVertex{x0, y1, 0.0f, 1.0f, color, u0, v1};
    v[3] = FontVertex{x1, y1, 0.0f, 1.0f, color, u1, v1};
    if (++pending_ == FONT_BATCH_QUADS) flush();
}

void OverlayFont::flush() {
    if (pending_ == 0) return;
    device_->SetFVF(FONT_VERTEX_FVF);
    // The atlas is bound on the first batch of a call and stays bound for the later ones.
    if (!texture_bound_) {
        device_->SetTexture(0, atlas_);
        texture_bound_ = true;
    }
    // The device is done with the vertex memory when this returns, so the same array can take the
    // next batch at once.
    device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(pending_ * 4),
                                    static_cast<UINT>(pending_ * 2), indices_, D3DFMT_INDEX16,
                                    vertices_, sizeof(FontVertex));
    pending_ = 0;
}

INT OverlayFont::DrawTextA(ID3DXSprite*, LPCSTR text, INT count, LPRECT rect, DWORD format,
                           D3DCOLOR color) {
    if (text == nullptr || rect == nullptr || count == 0) return 0;
    size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    if (const void* zero = std::memchr(text, 0, length)) {
        length = static_cast<size_t>(static_cast<const char*>(zero) - text);
    }
    if (length == 0) return 0;

    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const int64_t ascent = font_face_ascent(face_);
    const int64_t line_height = ascent + font_face_descent(face_);
    const Box clip = (format & DT_NOCLIP) != 0
                         ? Box{INT64_MIN / 2, INT64_MIN / 2, INT64_MAX / 2, INT64_MAX / 2}
                         : Box{rect->left, rect->top, rect->right, rect->bottom};
    int64_t pen_x = rect->left;
    int64_t pen_y = rect->top;
    int64_t lines = 1;
    texture_bound_ = false;

    size_t at = 0;
    while (at < length) {
        if (bytes[at] == '\r' || bytes[at] == '\n') {
            at += (bytes[at] == '\r' && at + 1 < length && bytes[at + 1] == '\n') ? 2 : 1;
            pen_x = rect->left;
            pen_y += line_height;
            ++lines;
            continue;
        }
        char32_t code_point = 0;
        bool full_width = false;
        at += std::max<size_t>(cp932_next(bytes + at, length - at, &code_point, &full_width), 1);
        const CachedGlyph& cached = glyph(code_point);
        const int64_t caret = pen_x;
        pen_x += cached.advance;
        if (code_point < 0x20 || cached.width == 0) continue;
        const Box ink{caret + cached.left, pen_y + cached.top, caret + cached.left + cached.width,
                      pen_y + cached.top + cached.height};
        const Box shown = ink.intersect(clip);
        if (shown.empty()) continue;
        add_quad(shown, cached.x + static_cast<int>(shown.left - ink.left),
                 cached.y + static_cast<int>(shown.top - ink.top), color);
    }
    flush();
    if (texture_bound_) device_->SetTexture(0, nullptr);
    return static_cast<INT>(std::min<int64_t>(lines * line_height, INT32_MAX));
}

// Rows of line height, 32 of them where the device allows.
int atlas_side(const FontFace* face, DWORD device_max) {
    const int line_height = font_face_ascent(face) + font_face_descent(face);
    const int limit = static_cast<int>(std::min<DWORD>(device_max, FONT_ATLAS_MAX_SIDE));
    int side = FONT_ATLAS_MIN_SIDE;
    while (side < line_height * FONT_ATLAS_ROWS && side < limit) side *= 2;
    side = std::min(side, limit);
    return side >= line_height ? side : 0;
}
}  // namespace

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT, BOOL italic, DWORD charset, DWORD, DWORD, DWORD,
                        LPCSTR face_name, ID3DXFont** font) {
    if (font == nullptr) return D3DERR_INVALIDCALL;
    *font = nullptr;
    if (device == nullptr) return D3DERR_INVALIDCALL;

    // This string must outlive the font_face_open() call, because the request holds only a pointer
    // into it.
    const std::string family =
        face_name != nullptr ? cp932_to_utf8(face_name, std::strlen(face_name)) : std::string();
    const FontFaceRequest request{height, width, weight, italic != 0,
                                  charset == SHIFTJIS_CHARSET, family.c_str()};
    FontFace* face = font_face_open(request);
    if (face == nullptr) return E_FAIL;

    D3DCAPS9 caps{};
    DWORD device_max = FONT_ATLAS_MAX_SIDE;
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth != 0) {
        // The atlas is square, so the smaller of the two device limits applies. If the caps cannot
        // be read, FONT_ATLAS_MAX_SIDE stands.
        device_max = std::min(caps.MaxTextureWidth, caps.MaxTextureHeight);
    }
    const int side = atlas_side(face, device_max);
    IDirect3DTexture9* atlas = nullptr;
    HRESULT result = side == 0 ? D3DERR_INVALIDCALL
                               : device->CreateTexture(static_cast<UINT>(side),
                                                       static_cast<UINT>(side), 1, 0,
                                                       D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                       &atlas, nullptr);
    if (FAILED(result) || atlas == nullptr) {
        font_face_close(face);
        return FAILED(result) ? result : E_FAIL;
    }
    auto* created = new (std::nothrow) OverlayFont(device, face, atlas, side);
    // The constructor has not run here, so the atlas and face still belong to this function and no
    // device reference has been taken.
    if (created == nullptr) {
        atlas->Release();
        font_face_close(face);
        return E_OUTOFMEMORY;
    }
    *font = created;
    return D3D_OK;
}
