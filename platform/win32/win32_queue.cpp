// The thread's message queue. Posted messages come first, then the quit message once
// PostQuitMessage has been called and nothing is posted, then input: SDL events are
// turned into messages when the queue is polled (a disabled window gets no keyboard or
// mouse input). Taking a key message from the queue updates the key table; taking a
// mouse move sends WM_SETCURSOR first, as the system does before it delivers the move.
// A drop of files is posted as WM_DROPFILES (win32_drop.cpp).
// A received SIGTERM, SIGINT or SIGHUP is posted as WM_ENDSESSION to the first window.
// Both queues have fixed capacities; a post to a full queue fails.
#include <SDL.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

#define QUEUE_MAX 1024
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

struct Queue {
    MSG items[QUEUE_MAX];
    int count;
};

static Queue posted;
static Queue input;
static bool quit_pending;
static int quit_code;
static POINT last_pointer;  // screen position of the latest pointer event

static bool queue_push(Queue& queue, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (queue.count >= QUEUE_MAX) return false;
    queue.items[queue.count++] = MSG{window, message, wparam, lparam, timeGetTime(), last_pointer};
    return true;
}

static bool in_range(UINT message, UINT filter_min, UINT filter_max) {
    return (filter_min == 0 && filter_max == 0) || (message >= filter_min && message <= filter_max);
}

static bool queue_take(Queue& queue, LPMSG out, HWND window, UINT filter_min, UINT filter_max, bool remove) {
    for (int i = 0; i < queue.count; ++i) {
        const MSG& m = queue.items[i];
        if ((window != nullptr && m.hwnd != window) || !in_range(m.message, filter_min, filter_max)) continue;
        *out = m;
        if (remove) {
            std::memmove(&queue.items[i], &queue.items[i + 1], sizeof(MSG) * static_cast<size_t>(queue.count - i - 1));
            --queue.count;
        }
        return true;
    }
    return false;
}

static WPARAM mouse_key_flags(Uint32 buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    if (win32_key_physical(VK_SHIFT)) flags |= MK_SHIFT;
    if (win32_key_physical(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
}

// The window that should get input from an SDL window id, or none when it is disabled.
static HWND input_window(unsigned sdl_id) {
    HWND window = win32_window_from_sdl_id(sdl_id);
    Win32Window* w = win32_window_find(window);
    return w != nullptr && w->enabled ? window : nullptr;
}

static void note_pointer(unsigned sdl_id, int x, int y) {
    int wx = 0;
    int wy = 0;
    if (Win32Window* w = win32_window_find(win32_window_from_sdl_id(sdl_id))) SDL_GetWindowPosition(w->sdl, &wx, &wy);
    last_pointer = POINT{wx + x, wy + y};
}

// Scan code and extended bit as Windows reports them for the modifier keys; others 0.
static LPARAM key_lparam(int sided_vk, bool up, bool repeat, bool alt) {
    unsigned scan = 0;
    bool extended = false;
    switch (sided_vk) {
    case VK_LSHIFT: scan = 0x2A; break;
    case VK_RSHIFT: scan = 0x36; break;
    case VK_LCONTROL: scan = 0x1D; break;
    case VK_RCONTROL: scan = 0x1D; extended = true; break;
    case VK_LMENU: scan = 0x38; break;
    case VK_RMENU: scan = 0x38; extended = true; break;
    default: break;
    }
    uint32_t bits = 1 | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                    (up || repeat ? 1u << 30 : 0) | (up ? 1u << 31 : 0);
    return static_cast<LPARAM>(bits);
}

static int generic_vk(int vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

static void translate_key(const SDL_KeyboardEvent& key) {
    int vk = win32_vk_from_sdl(key.keysym.sym);
    if (vk == 0) return;
    bool up = key.type == SDL_KEYUP;
    win32_keys_set_physical(vk, !up);
    HWND window = input_window(key.windowID);
    if (window == nullptr) return;
    bool alt = win32_key_physical(VK_MENU) && !win32_key_physical(VK_CONTROL);
    bool sys = alt || generic_vk(vk) == VK_MENU || vk == VK_F10;
    UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    queue_push(input, window, message, static_cast<WPARAM>(generic_vk(vk)), key_lparam(vk, up, key.repeat != 0, alt));
}

static void translate_button(const SDL_MouseButtonEvent& button) {
    HWND window = input_window(button.windowID);
    if (window == nullptr) return;
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    switch (button.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
    }
    note_pointer(button.windowID, button.x, button.y);
    queue_push(input, window, message, mouse_key_flags(SDL_GetMouseState(nullptr, nullptr)),
               MAKELPARAM(static_cast<WORD>(button.x), static_cast<WORD>(button.y)));
}

static void translate_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (HWND window = win32_window_from_sdl_id(e.window.windowID)) queue_push(input, window, WM_CLOSE, 0, 0);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translate_key(e.key);
        break;
    case SDL_MOUSEMOTION:
        if (HWND window = input_window(e.motion.windowID)) {
            note_pointer(e.motion.windowID, e.motion.x, e.motion.y);
            queue_push(input, window, WM_MOUSEMOVE, mouse_key_flags(e.motion.state),
                       MAKELPARAM(static_cast<WORD>(e.motion.x), static_cast<WORD>(e.motion.y)));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translate_button(e.button);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        win32_drop_on_event(e);
        break;
    case SDL_MOUSEWHEEL:
        if (HWND window = input_window(e.wheel.windowID)) {
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches == 0) break;
            SHORT delta = static_cast<SHORT>(notches * WHEEL_DELTA);
            queue_push(input, window, WM_MOUSEWHEEL,
                       MAKEWPARAM(static_cast<WORD>(mouse_key_flags(SDL_GetMouseState(nullptr, nullptr))),
                                  static_cast<WORD>(delta)),
                       MAKELPARAM(static_cast<WORD>(last_pointer.x), static_cast<WORD>(last_pointer.y)));
        }
        break;
    default:
        break;
    }
}

static void pump_input() {
    if (win32_video_driver() == nullptr) return;
    SDL_Event e;
    // Leave events in SDL's queue rather than drop them when ours is full.
    while (input.count < QUEUE_MAX && SDL_PollEvent(&e)) translate_event(e);
}

static void on_taken(const MSG& msg) {
    win32_keys_on_message(msg);
    if (msg.message == WM_MOUSEMOVE && IsWindow(msg.hwnd)) {
        SendMessageA(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    if (win32_signal_take()) {
        if (HWND first = win32_window_first()) {
            PostMessageA(first, WM_ENDSESSION, TRUE, 0);
        } else {
            PostQuitMessage(0);
        }
    }
    // Input first becomes messages, so that what it posts (a drop) is seen in this call.
    pump_input();
    bool removing = (remove & PM_REMOVE) != 0;
    if (queue_take(posted, msg, window, filter_min, filter_max, removing)) {
        if (removing) on_taken(*msg);
        return TRUE;
    }
    if (quit_pending && in_range(WM_QUIT, filter_min, filter_max)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code), 0, timeGetTime(), last_pointer};
        if (removing) quit_pending = false;
        return TRUE;
    }
    if (queue_take(input, msg, window, filter_min, filter_max, removing)) {
        if (removing) on_taken(*msg);
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != nullptr && !IsWindow(window)) return FALSE;
    return queue_push(posted, window, message, wparam, lparam) ? TRUE : FALSE;
}

void PostQuitMessage(int exit_code) {
    quit_pending = true;
    quit_code = exit_code;
}

// The character a key gives, for the keys that give one; 0 for the others.
static char key_character(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk + ('a' - 'A'));
    if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    default: return 0;
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        BYTE keys[256];
        GetKeyboardState(keys);
        if (char c = key_character(static_cast<int>(msg->wParam & 0xFF), (keys[VK_SHIFT] & 0x80) != 0)) {
            UINT char_message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
            PostMessageA(msg->hwnd, char_message, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam);
        }
        return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Window* w = win32_window_find(window);
    if (w == nullptr) return 0;
    return w->procedure(window, message, wparam, lparam);
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
