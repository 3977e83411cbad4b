// The legacy X11 window title. SDL writes WM_NAME as a STRING (Latin-1) holding the title
// converted to the process locale, so a Japanese title read from that property is
// mojibake in the C locale; _NET_WM_NAME, which SDL writes as UTF-8, is right. WM_NAME is
// written again in the form the ICCCM gives for text: STRING when the title is Latin-1,
// COMPOUND_TEXT otherwise. Windows of other video drivers are left as they are.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/win32/win32_internal.h"

void win32_window_title_refresh(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    char* list[] = {const_cast<char*>(SDL_GetWindowTitle(window))};
    XTextProperty text;
    // A positive result counts characters that no charset holds, written as the default
    // character; only a failure leaves SDL's property.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) < Success) return;
    XSetWMName(display, info.info.x11.window, &text);
    XFree(text.value);
    XFlush(display);
}
