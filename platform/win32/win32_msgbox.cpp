// Message boxes: SDL's message box with the Shift-JIS title and text shown as UTF-8.
// Without a display (or on the headless drivers, where a box could never be answered)
// the title and text go to standard error instead. Either way the box counts as closed
// with OK.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/win32.h"
#include "platform/win32/win32_codepage.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_window.h"

static bool headless_driver(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::string utf8_text = text != nullptr ? cp932_to_utf8(text, std::strlen(text)) : "";
    std::string utf8_caption = caption != nullptr ? cp932_to_utf8(caption, std::strlen(caption)) : "Error";
    bool shown = false;
    if (win32_video_available() && !headless_driver(win32_video_driver())) {
        Uint32 flags = (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        shown = SDL_ShowSimpleMessageBox(flags, utf8_caption.c_str(), utf8_text.c_str(),
                                         win32_sdl_window(owner)) == 0;
    }
    if (!shown) std::fprintf(stderr, "%s: %s\n", utf8_caption.c_str(), utf8_text.c_str());
    return IDOK;
}
