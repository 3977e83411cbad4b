// The window table (one slot), the window procedure, the configured screen size and the
// fatal-error box. The window is created visible and disabled, with a client area of the
// configured size: its outer size adds twice the dialog frame and the caption. Its class
// name and title are the running program's (app/program.h). It accepts
// dropped files, which become the user's picture or material; F12 saves the frame shown.
#include "app/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input.h"
#include "app/program.h"
#include "app/shot_key.h"
#include "app/user_images.h"

#define KEY_WAS_DOWN (1 << 30)  // a key message's previous-state bit: set on repeats

static WindowSlot slots[WINDOW_SLOTS];
static int32_t configured_width;
static int32_t configured_height;
static int fatal_box = 1;

int window_create(HINSTANCE instance, WNDPROC procedure) {
    const ProgramDesc& program = program_desc();
    std::memset(slots, 0, sizeof slots);
    WindowSlot& slot = slots[0];
    WNDCLASSEXA& wc = slot.window_class;
    // The record's own size: 48 bytes in a 32-bit build, more with 64-bit pointers, where
    // Windows refuses a class that gives 48 and no window would be made.
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = program.window_class;
    RegisterClassExA(&wc);

    slot.client_width = screen_width();
    slot.client_height = screen_height();
    slot.outer_width = slot.client_width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    slot.outer_height = slot.client_height + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    slot.style = WS_VISIBLE | WS_DISABLED | WS_SYSMENU | WS_MINIMIZEBOX;
    slot.window = CreateWindowExA(0, program.window_class, program.title, slot.style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  slot.outer_width, slot.outer_height, nullptr, nullptr, instance, nullptr);
    if (slot.window == nullptr) return 0;
    DragAcceptFiles(slot.window, TRUE);
    return 1;
}

LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
    case WM_ENDSESSION:
        PostQuitMessage(0);
        break;
    case WM_KEYDOWN:
        if (wparam == VK_F5) PostQuitMessage(0);
        if (wparam == VK_F12 && (lparam & KEY_WAS_DOWN) == 0) shot_key_press();
        break;
    case WM_DROPFILES:
        user_image_on_drop(reinterpret_cast<HDROP>(wparam));
        break;
    case WM_MOUSEMOVE:
        mouse_on_move(lparam);
        break;
    case WM_MOUSEWHEEL:
        mouse_on_wheel(wparam, lparam);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

WindowSlot& window_slot(int index) { return slots[index]; }
void window_enable(int index) { EnableWindow(slots[index].window, TRUE); }
void window_disable(int index) { EnableWindow(slots[index].window, FALSE); }
void window_clear_handle(int index) { slots[index].window = nullptr; }

void screen_size_set(int32_t width, int32_t height) {
    configured_width = width;
    configured_height = height;
}

int32_t screen_width() { return configured_width; }
int32_t screen_height() { return configured_height; }

void show_fatal_use_box(int use) { fatal_box = use; }

[[noreturn]] void show_fatal(const char* text) {
    std::fprintf(stderr, "%s: ", program_desc().name);
    crt::fputs_text(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (fatal_box) MessageBoxA(nullptr, text, "ErrorMessage", MB_OK);
    std::exit(1);
}
