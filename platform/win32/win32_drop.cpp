// Files dropped on a window. SDL reports a drop as a run of file events closed by a
// completion event; the run becomes one posted WM_DROPFILES whose HDROP lists the files
// as absolute paths written with '\'. Only a live, enabled window that accepts files
// gets it, as a disabled window takes no drop. At most DROP_MAX drops wait for their
// DragFinish at once; a drop beyond that is not delivered.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"

#define DROP_MAX 16
#define DRAG_QUERY_COUNT 0xFFFFFFFFu

struct DropRecord {
    bool used;
    std::vector<std::string> files;
};

static DropRecord drops[DROP_MAX];
static std::vector<std::string> gathering;  // files of the drop under way
static unsigned gathering_window;          // its SDL window id

static DropRecord* drop_find(HDROP drop) {
    for (DropRecord& d : drops) {
        if (d.used && reinterpret_cast<HDROP>(&d) == drop) return &d;
    }
    return nullptr;
}

static BOOL drop_post(HWND window, const std::vector<std::string>& files) {
    Win32Window* w = win32_window_find(window);
    if (w == nullptr || !w->enabled || !w->accepts_files || files.empty()) return FALSE;
    for (DropRecord& d : drops) {
        if (d.used) continue;
        d.files.clear();
        for (const std::string& f : files) d.files.push_back(win32_windows_path(f));
        if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(&d), 0)) return FALSE;
        d.used = true;
        return TRUE;
    }
    return FALSE;
}

static void gathering_post() {
    drop_post(win32_window_from_sdl_id(gathering_window), gathering);
    gathering.clear();
}

void win32_drop_on_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_DROPFILE:
        if (!gathering.empty() && e.drop.windowID != gathering_window) gathering_post();
        gathering_window = e.drop.windowID;
        if (e.drop.file != nullptr) gathering.emplace_back(e.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        if (!gathering.empty()) gathering_post();
        break;
    default:
        break;
    }
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
}

void DragAcceptFiles(HWND window, BOOL accept) {
    if (Win32Window* w = win32_window_find(window)) w->accepts_files = accept != FALSE;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
    DropRecord* d = drop_find(drop);
    if (d == nullptr) return 0;
    if (index == DRAG_QUERY_COUNT) return static_cast<UINT>(d->files.size());
    if (index >= d->files.size()) return 0;
    const std::string& path = d->files[index];
    if (file == nullptr) return static_cast<UINT>(path.size());
    if (size == 0) return 0;
    const size_t n = path.size() < size - 1 ? path.size() : size - 1;
    path.copy(file, n);
    file[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) {
    if (DropRecord* d = drop_find(drop)) {
        d->used = false;
        d->files.clear();
    }
}

BOOL win32_test_drop_files(HWND window, const std::vector<std::string>& files) { return drop_post(window, files); }
