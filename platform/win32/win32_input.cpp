// Keyboard state. Two 256-byte tables of virtual-key codes (bit 7 down, bit 0 toggled on
// each press): the message table follows key messages as they are taken from the queue,
// whoever put them there, and is what GetKeyboardState copies; the physical table follows
// SDL's key events as they are pumped and is what GetAsyncKeyState reads, except for the
// modifiers on X, whose state the X server gives whoever holds the keyboard
// (win32_x11_keys.cpp). Shift, Control and Alt are kept per side and as the generic key
// (down while either side is down); the side of a key message comes from its scan code
// and extended bit, as on Windows.
#include <SDL.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

static BYTE message_keys[256];
static BYTE physical_keys[256];

struct ModifierSides {
    int generic;
    int left;
    int right;
};

static const ModifierSides modifiers[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

static void set_key(BYTE* table, int vk, bool down) {
    if (down && (table[vk] & 0x80) == 0) table[vk] ^= 0x01;
    table[vk] = static_cast<BYTE>(down ? (table[vk] | 0x80) : (table[vk] & ~0x80));
}

// Sets a key and, for a sided modifier, its generic key from both sides.
static void set_key_and_generic(BYTE* table, int vk, bool down) {
    set_key(table, vk, down);
    for (const ModifierSides& m : modifiers) {
        if (vk == m.left || vk == m.right) {
            set_key(table, m.generic, ((table[m.left] | table[m.right]) & 0x80) != 0);
        }
    }
}

void win32_keys_on_message(const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return;
    int vk = static_cast<int>(msg.wParam & 0xFF);
    unsigned scan = (static_cast<uintptr_t>(msg.lParam) >> 16) & 0xFF;
    bool extended = ((static_cast<uintptr_t>(msg.lParam) >> 24) & 1) != 0;
    if (vk == VK_SHIFT) vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    if (vk == VK_CONTROL) vk = extended ? VK_RCONTROL : VK_LCONTROL;
    if (vk == VK_MENU) vk = extended ? VK_RMENU : VK_LMENU;
    set_key_and_generic(message_keys, vk, down);
}

void win32_keys_set_physical(int vk, bool down) { set_key_and_generic(physical_keys, vk & 0xFF, down); }
bool win32_key_physical(int vk) { return (physical_keys[vk & 0xFF] & 0x80) != 0; }

BOOL GetKeyboardState(PBYTE state) {
    if (state == nullptr) return FALSE;
    std::memcpy(state, message_keys, sizeof message_keys);
    return TRUE;
}

SHORT GetAsyncKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    bool down = win32_key_physical(key);
    win32_x11_key_down(key, &down);
    return down ? static_cast<SHORT>(0x8000) : 0;
}

int win32_vk_from_sdl(int sdl_key) {
    if (sdl_key >= SDLK_a && sdl_key <= SDLK_z) return 'A' + (sdl_key - SDLK_a);
    if (sdl_key >= SDLK_0 && sdl_key <= SDLK_9) return '0' + (sdl_key - SDLK_0);
    if (sdl_key >= SDLK_F1 && sdl_key <= SDLK_F12) return VK_F1 + (sdl_key - SDLK_F1);
    switch (sdl_key) {
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    default: return 0;
    }
}
