// The physical state of the modifier keys as the X server has it. While another client
// holds the keyboard (a drag from a file manager does), the program's window gets no key
// events, so SDL's view of Shift, Control and Alt is stale; the server's keymap is not.
// Windows of other video drivers have no such view.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_window.h"

struct ModifierKeysyms {
    int vk;
    KeySym left;
    KeySym right;  // NoSymbol for a sided key
};

static const ModifierKeysyms modifier_keysyms[] = {
    {VK_SHIFT, XK_Shift_L, XK_Shift_R},     {VK_LSHIFT, XK_Shift_L, NoSymbol},
    {VK_RSHIFT, XK_Shift_R, NoSymbol},      {VK_CONTROL, XK_Control_L, XK_Control_R},
    {VK_LCONTROL, XK_Control_L, NoSymbol},  {VK_RCONTROL, XK_Control_R, NoSymbol},
    {VK_MENU, XK_Alt_L, XK_Alt_R},          {VK_LMENU, XK_Alt_L, NoSymbol},
    {VK_RMENU, XK_Alt_R, NoSymbol},
};

static bool keymap_has(Display* display, const char keys[32], KeySym sym) {
    if (sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(display, sym);
    return code != 0 && ((keys[code / 8] >> (code % 8)) & 1) != 0;
}

bool win32_x11_key_down(int vk, bool* down) {
    const ModifierKeysyms* row = nullptr;
    for (const ModifierKeysyms& m : modifier_keysyms) {
        if (m.vk == vk) row = &m;
    }
    SDL_Window* window = row != nullptr ? win32_sdl_window(win32_window_first()) : nullptr;
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    char keys[32];
    XQueryKeymap(display, keys);
    *down = keymap_has(display, keys, row->left) || keymap_has(display, keys, row->right);
    return true;
}
