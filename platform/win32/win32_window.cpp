// Window classes and windows on SDL2. A window is one SDL window whose client area is the
// outer size given to CreateWindowExA less the fixed frame metrics, so a caller that adds
// GetSystemMetrics' frame and caption to its client size gets that client size exactly.
// The Shift-JIS title is shown as UTF-8, readable in both X11 title properties. SDL video
// starts on first use; with no display, window creation fails, and standard error says
// once how to get one. A destroyed window's SDL
// window is hidden, not destroyed, because a device may still hold a renderer on it until
// the device is released.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"
#include "platform/win32/win32_codepage.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"
#include "platform/win32/win32_window.h"

// Registered classes and windows live in two fixed tables, and a window handle is a number looked
// up in the window table by linear search. A class must be registered before CreateWindowExA can
// find it by name; creation then takes a free slot, makes the SDL window, fills the record and
// sends WM_CREATE. DestroyWindow sends WM_DESTROY and frees the slot. The first need for a display
// starts SDL video, and cursor changes reach SDL only once it is up.
#define CLASS_MAX 16
#define WINDOW_MAX 8
#define CLASS_NAME_SIZE 64
#define STOCK_OBJECT_MAX 20
#define FRAME_METRIC 3
#define CAPTION_METRIC 19

// A class entry, once used, is never freed. The record's class name points into this same entry,
// so an entry must not be copied or moved.
struct WindowClass {
    bool used;
    char name[CLASS_NAME_SIZE];
    WNDCLASSEXA record;
};

// A slot is free when its window is neither alive nor being destroyed. The handle stays behind
// after destruction, so a match on the handle alone proves nothing.
struct WindowRecord {
    uintptr_t handle;
    bool destroying;
    Win32Window window;
};

static WindowClass classes[CLASS_MAX];
static WindowRecord windows[WINDOW_MAX];
// Grows by 0x10 for each window (0x10000, 0x10010, ...) and is not wound back, so an old handle
// does not match a newer window in the same slot.
static uintptr_t next_handle = 0x10000;

// Fixed handles of the system cursor, icon and stock objects: only their identity matters.
static char arrow_cursor_object;
static char application_icon_object;
static char stock_objects[STOCK_OBJECT_MAX];
static HCURSOR current_cursor = reinterpret_cast<HCURSOR>(&arrow_cursor_object);

static int video_state = -1;  // -1 not tried, 0 unavailable, 1 up

bool win32_video_available() {
    // The first attempt decides for the whole run: a failure is kept as 0, and neither the start
    // nor the message is repeated.
    if (video_state < 0) {
        // The platform turns SIGTERM, SIGINT and SIGHUP into messages itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        video_state = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : 0;
        // SDL falls back on its offscreen driver when no display is found; only a driver
        // asked for by name (SDL_VIDEODRIVER=dummy, for instance) counts without a display.
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (video_state == 1 && (asked == nullptr || asked[0] == '\0') &&
            std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
            // Balances the successful start above, so that state 0 also means this module holds no
            // video subsystem open.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            video_state = 0;
        }
        if (video_state == 0) {
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr,
                         "pakro: no display to show a window on (%s%s): start the program in an X "
                         "session or a virtual one (Xvfb :99 & DISPLAY=:99), or set "
                         "SDL_VIDEODRIVER=dummy to run without showing anything\n",
                         display != nullptr && display[0] != '\0' ? "no X server answers at DISPLAY=" : "DISPLAY is not set",
                         display != nullptr ? display : "");
        }
    }
    return video_state == 1;
}

// Does not start video itself: the result is null until win32_video_available has succeeded.
const char* win32_video_driver() { return video_state == 1 ? SDL_GetCurrentVideoDriver() : nullptr; }

static bool ascii_equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    // The loop stops at the shorter name's end, so names are equal only if both ended: "abc"
    // against "abcd" compares '\0' with 'd' and fails.
    return *a == *b;
}

static WindowClass* class_find(const char* name) {
    for (WindowClass& c : classes) {
        if (c.used && ascii_equal_nocase(c.name, name)) return &c;
    }
    return nullptr;
}

// Returns 0 for a bad record, a name of 64 bytes or more, a full table, or a name already
// registered, even in other letter case. Otherwise the atom is 0xC000 plus the slot, so 0xC000 to
// 0xC00F.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The record's size: this layout's, or 48, the same record's size in 32-bit code.
    if (wc == nullptr || (wc->cbSize != sizeof(WNDCLASSEXA) && wc->cbSize != 48) || wc->lpszClassName == nullptr ||
        wc->lpfnWndProc == nullptr || std::strlen(wc->lpszClassName) >= CLASS_NAME_SIZE ||
        class_find(wc->lpszClassName) != nullptr) {
        return 0;
    }
    for (int i = 0; i < CLASS_MAX; ++i) {
        WindowClass& c = classes[i];
        if (c.used) continue;
        c.used = true;
        std::strcpy(c.name, wc->lpszClassName);
        c.record = *wc;
        // The copied record still points at the caller's string, which may not outlive this call;
        // it is turned to the entry's own copy.
        c.record.lpszClassName = c.name;
        return static_cast<ATOM>(0xC000 + i);
    }
    return 0;
}

static WindowRecord* record_find(HWND window) {
    uintptr_t handle = reinterpret_cast<uintptr_t>(window);
    if (handle == 0) return nullptr;
    for (WindowRecord& r : windows) {
        if (r.handle == handle && r.window.alive) return &r;
    }
    return nullptr;
}

// The pointer is borrowed from the static table. It stays readable after the window is destroyed,
// but the slot may then describe another window.
Win32Window* win32_window_find(HWND window) {
    WindowRecord* r = record_find(window);
    return r != nullptr ? &r->window : nullptr;
}

HWND win32_window_from_sdl_id(unsigned sdl_id) {
    for (WindowRecord& r : windows) {
        if (r.window.alive && r.window.sdl_id == sdl_id) return reinterpret_cast<HWND>(r.handle);
    }
    return nullptr;
}

// Goes by slot, not by age: if slot 0 is freed and reused while slot 1 lives, the newer window is
// returned.
HWND win32_window_first() {
    for (WindowRecord& r : windows) {
        if (r.window.alive) return reinterpret_cast<HWND>(r.handle);
    }
    return nullptr;
}

SDL_Window* win32_sdl_window(HWND window) {
    Win32Window* w = win32_window_find(window);
    return w != nullptr ? w->sdl : nullptr;
}

// The subtraction is done in 64 bits because a width near the lowest int would overflow; anything
// below zero becomes 0.
static int clamp_size(int outer, int frame) {
    int64_t inner = static_cast<int64_t>(outer) - frame;
    return inner < 0 ? 0 : static_cast<int>(inner);
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
    WindowClass* wc = class_name != nullptr ? class_find(class_name) : nullptr;
    if (wc == nullptr || !win32_video_available()) return nullptr;
    WindowRecord* record = nullptr;
    for (WindowRecord& r : windows) {
        if (!r.window.alive && !r.destroying) {
            record = &r;
            break;
        }
    }
    if (record == nullptr) return nullptr;

    // A top-level window has a frame and caption unless it is a bare pop-up.
    bool framed = (style & WS_POPUP) == 0 || (style & (WS_CAPTION | WS_DLGFRAME)) != 0;
    // With a frame, an outer size of 646 x 505 gives 646 - 2 * 3 = 640 by 505 - (2 * 3 + 19) =
    // 480. A bare pop-up keeps its full size.
    int client_width = framed ? clamp_size(width, 2 * GetSystemMetrics(SM_CXDLGFRAME)) : clamp_size(width, 0);
    int client_height = framed ? clamp_size(height, 2 * GetSystemMetrics(SM_CYDLGFRAME) +
                                                        GetSystemMetrics(SM_CYCAPTION))
                               : clamp_size(height, 0);
    std::string utf8_title = title != nullptr ? cp932_to_utf8(title, std::strlen(title)) : "";
    Uint32 flags = (style & WS_VISIBLE) != 0 ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    int sdl_x = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    int sdl_y = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // SDL is given at least 1 x 1, while the record keeps a computed size of 0 for GetClientRect
    // to report.
    SDL_Window* sdl = SDL_CreateWindow(utf8_title.c_str(), sdl_x, sdl_y, client_width > 0 ? client_width : 1,
                                       client_height > 0 ? client_height : 1, flags);
    // The slot has not been touched yet, so a failure here leaves it free.
    if (sdl == nullptr) return nullptr;
    win32_window_title_refresh(sdl);

    record->handle = next_handle;
    next_handle += 0x10;
    record->destroying = false;
    Win32Window& w = record->window;
    w.alive = true;
    w.enabled = (style & WS_DISABLED) == 0;
    w.procedure = wc->record.lpfnWndProc;
    w.class_cursor = wc->record.hCursor;
    w.style = style;
    w.accepts_files = false;
    w.client_width = client_width;
    w.client_height = client_height;
    w.sdl = sdl;
    w.sdl_id = SDL_GetWindowID(sdl);

    HWND handle = reinterpret_cast<HWND>(record->handle);
    // The record is complete by now, so the procedure can already use the handle. Both parameters
    // are 0, so no creation data reaches it. An answer of -1 cancels the window, and DestroyWindow
    // does nothing if the procedure has destroyed it already.
    if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND window) {
    WindowRecord* record = record_find(window);
    if (record == nullptr || record->destroying) return FALSE;
    Win32Window* w = &record->window;
    // Makes a nested DestroyWindow from the WM_DESTROY handler return FALSE instead of sending the
    // message again. The window stays alive until the handler returns, so its handle still works
    // there.
    record->destroying = true;
    SendMessageA(window, WM_DESTROY, 0, 0);
    SDL_HideWindow(w->sdl);
    w->alive = false;
    w->sdl = nullptr;
    record->destroying = false;
    return TRUE;
}

BOOL IsWindow(HWND window) { return win32_window_find(window) != nullptr ? TRUE : FALSE; }

// Closing runs as a chain: Alt+F4 sends WM_SYSCOMMAND, that sends WM_CLOSE, and that destroys the
// window. Each step is sent as a message rather than called directly, so the window's procedure
// can stop it.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(static_cast<uintptr_t>(lparam)) == HTCLIENT) {
            // A class without a cursor passes null here, which hides the pointer over the client
            // area.
            if (Win32Window* w = win32_window_find(window)) SetCursor(w->class_cursor);
            return TRUE;
        }
        return FALSE;
    case WM_SYSKEYDOWN:
        if (wparam == VK_F4) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its code: 0xF063 still counts as
        // SC_CLOSE, 0xF060.
        if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

// The result tells whether the window was disabled before, not whether the call worked. WM_ENABLE
// is sent only on a real change, after the flag is set, so its handler sees the new state.
BOOL EnableWindow(HWND window, BOOL enable) {
    Win32Window* w = win32_window_find(window);
    if (w == nullptr) return FALSE;
    bool was_disabled = !w->enabled;
    bool now = enable != FALSE;
    if (w->enabled != now) {
        w->enabled = now;
        SendMessageA(window, WM_ENABLE, now ? TRUE : FALSE, 0);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    Win32Window* w = win32_window_find(window);
    return w != nullptr && w->enabled ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    Win32Window* w = win32_window_find(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, w->client_width, w->client_height};
    return TRUE;
}

// The frame and caption values are the ones CreateWindowExA subtracts, so the two must stay in
// step. Asking for the screen size may start SDL video, and gives 0 when there is none.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return FRAME_METRIC;
    case SM_CYCAPTION:
        return CAPTION_METRIC;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        SDL_DisplayMode mode;
        if (!win32_video_available() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    default:
        return 0;
    }
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&arrow_cursor_object);
    return nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (instance == nullptr && name == IDI_APPLICATION) return reinterpret_cast<HICON>(&application_icon_object);
    return nullptr;
}

HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object >= STOCK_OBJECT_MAX) return nullptr;
    return &stock_objects[object];
}

// Only the null name, meaning the program itself, has a handle; the address of a static object
// serves as a non-null identity.
HMODULE GetModuleHandleA(LPCSTR name) {
    static char module_object;
    return name == nullptr ? reinterpret_cast<HMODULE>(&module_object) : nullptr;
}

// The cursor is recorded even without video, so the returned previous value is right either way.
// Any non-null cursor shows SDL's default one; null hides it.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    if (video_state == 1 && cursor != previous) {
        if (cursor != nullptr) SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_ShowCursor(cursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
    }
    return previous;
}

HCURSOR win32_test_cursor() { return current_cursor; }
