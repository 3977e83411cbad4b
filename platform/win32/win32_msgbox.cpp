// Message boxes: a window of its own with the Shift-JIS title and text, the text drawn with
// a Japanese face as the overlay font draws it (fontconfig and FreeType), so that it reads as on
// a Japanese Windows whatever fonts the X server has; an OK button under it. Enter, Escape,
// Space, the button or the close button close it, as does a signal (SIGTERM, SIGINT, SIGHUP),
// which then stays taken. The box is modal to the process: while it is up, events of other
// windows are dropped. Without a display, on the headless drivers (where a box could never
// be answered) or without a Japanese face, no box is made and the call fails with 0, as it
// does on Windows when its window cannot be made.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_font.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_codepage.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_window.h"

#define BOX_LINE_HEIGHT 16
#define BOX_MARGIN 24
#define BOX_MIN_WIDTH 280
#define BUTTON_WIDTH 88
#define BUTTON_HEIGHT 26
#define BOX_BACKGROUND 0xFFF0F0F0u
#define BOX_INK 0xFF000000u
#define BUTTON_FACE 0xFFE1E1E1u
#define BUTTON_EDGE 0xFF707070u

namespace {

// The box's picture, drawn once: ARGB pixels of the client area.
struct BoxPicture {
    int width, height;
    std::vector<uint32_t> pixels;
    SDL_Rect button;
};

bool headless_driver(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

// The text's lines, each decoded from code page 932.
std::vector<std::u32string> decode_lines(const char* text) {
    std::vector<std::u32string> lines(1);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    while (left > 0) {
        char32_t c = 0;
        bool full_width = false;
        const size_t taken = cp932_next(p, left, &c, &full_width);
        p += taken;
        left -= taken;
        if (c == '\n') lines.emplace_back();
        else if (c != '\r') lines.back().push_back(c);
    }
    return lines;
}

int line_width(FontFace* face, const std::u32string& line) {
    int width = 0;
    GlyphBitmap glyph{};
    for (char32_t c : line) width += font_face_render(face, c, &glyph) ? glyph.advance : 0;
    return width;
}

uint32_t blend(uint32_t under, uint32_t ink, uint8_t coverage) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((under >> shift) & 0xFF);
        const int b = static_cast<int>((ink >> shift) & 0xFF);
        out |= static_cast<uint32_t>(a + ((b - a) * coverage + 127) / 255) << shift;
    }
    return out;
}

void fill(BoxPicture* picture, const SDL_Rect& r, uint32_t color) {
    for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(&picture->pixels[y * picture->width + r.x], r.w, color);
}

// Draws a line from its top-left corner: each glyph's ink at its caret, clipped to the box.
void draw_line(BoxPicture* picture, FontFace* face, const std::u32string& line, int x, int y) {
    GlyphBitmap glyph{};
    for (char32_t c : line) {
        if (!font_face_render(face, c, &glyph)) continue;
        for (int row = 0; row < glyph.height; ++row) {
            const int py = y + glyph.top + row;
            for (int column = 0; column < glyph.width; ++column) {
                const int px = x + glyph.left + column;
                if (px < 0 || py < 0 || px >= picture->width || py >= picture->height) continue;
                uint32_t& pixel = picture->pixels[py * picture->width + px];
                pixel = blend(pixel, BOX_INK, glyph.alpha[row * glyph.width + column]);
            }
        }
        x += glyph.advance;
    }
}

BoxPicture draw_box(FontFace* face, const char* text) {
    const std::vector<std::u32string> lines = decode_lines(text);
    int text_width = 0;
    for (const auto& line : lines) text_width = std::max(text_width, line_width(face, line));
    const int line_height = font_face_ascent(face) + font_face_descent(face);
    const int text_height = line_height * static_cast<int>(lines.size());
    BoxPicture picture;
    picture.width = std::max(text_width + 2 * BOX_MARGIN, BOX_MIN_WIDTH);
    picture.height = BOX_MARGIN + text_height + BOX_MARGIN + BUTTON_HEIGHT + BOX_MARGIN / 2;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, BOX_BACKGROUND);
    for (size_t i = 0; i < lines.size(); ++i) {
        draw_line(&picture, face, lines[i], BOX_MARGIN, BOX_MARGIN + line_height * static_cast<int>(i));
    }
    SDL_Rect& b = picture.button;
    b = SDL_Rect{(picture.width - BUTTON_WIDTH) / 2, BOX_MARGIN + text_height + BOX_MARGIN, BUTTON_WIDTH, BUTTON_HEIGHT};
    fill(&picture, b, BUTTON_EDGE);
    fill(&picture, SDL_Rect{b.x + 1, b.y + 1, b.w - 2, b.h - 2}, BUTTON_FACE);
    const std::u32string ok = U"OK";
    draw_line(&picture, face, ok, b.x + (b.w - line_width(face, ok)) / 2, b.y + (b.h - line_height) / 2);
    return picture;
}

void show_picture(SDL_Window* window, BoxPicture* picture) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture->pixels.data(), picture->width, picture->height,
                                                             32, picture->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (target != nullptr && source != nullptr) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(window);
    }
    SDL_FreeSurface(source);
}

bool closes_box(const SDL_Event& e, Uint32 box, const SDL_Rect& button) {
    switch (e.type) {
    case SDL_QUIT: return true;
    case SDL_WINDOWEVENT: return e.window.windowID == box && e.window.event == SDL_WINDOWEVENT_CLOSE;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = e.key.keysym.sym;
        return e.key.windowID == box &&
               (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE);
    }
    case SDL_MOUSEBUTTONUP: {
        const SDL_Point at{e.button.x, e.button.y};
        return e.button.windowID == box && e.button.button == SDL_BUTTON_LEFT && SDL_PointInRect(&at, &button);
    }
    default: return false;
    }
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT) {
    if (!win32_video_available() || headless_driver(win32_video_driver())) return 0;
    FontFace* face = font_face_open(FontFaceRequest{BOX_LINE_HEIGHT, 0, 0, false, true, ""});
    if (face == nullptr) return 0;
    BoxPicture picture = draw_box(face, text != nullptr ? text : "");
    font_face_close(face);
    const std::string title = caption != nullptr ? cp932_to_utf8(caption, std::strlen(caption)) : "Error";
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          picture.width, picture.height, SDL_WINDOW_SHOWN);
    if (window == nullptr) return 0;
    if (SDL_Window* parent = win32_sdl_window(owner)) SDL_SetWindowModalFor(window, parent);
    SDL_RaiseWindow(window);
    show_picture(window, &picture);
    const Uint32 box = SDL_GetWindowID(window);
    for (;;) {
        SDL_Event e;
        if (win32_signal_take()) break;
        if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
        if (closes_box(e, box, picture.button)) break;
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == box) show_picture(window, &picture);
    }
    SDL_DestroyWindow(window);
    return IDOK;
}
