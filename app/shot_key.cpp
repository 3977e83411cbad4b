// F12 screenshots into shots\ beside the executable.
#include "app/shot_key.h"

#include <cstdio>
#include <cstring>

#include "app/paths.h"
#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "render/notice.h"
#include "render/screenshot.h"

// An F12 press passes through two flags. The press sets one, the start of a frame turns it into a
// screenshot request and sets the other, and the end of that frame reads back the written path and
// shows the outcome. The start must therefore run before the drawing and the end after it. A
// folder that cannot be had is reported at once, and no request is made.
#define SHOTS_FOLDER "shots"
// "に保存しました" and "保存できませんでした" in Shift-JIS.
#define SAVED_TEXT "\x82\xC9\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD"
#define NOT_SAVED_TEXT "\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"

static int pressed;
static int requested;

void shot_key_press() { pressed = 1; }

static void not_saved(const char* what, const char* path) {
    std::fprintf(stderr, "pakro: no screenshot: %s '%s'\n", what, crt::native_path(path).c_str());
    notice_show("%s", NOT_SAVED_TEXT);
}

// The shots folder beside the executable, made when missing; 0 when it cannot be had.
static int shots_folder(char* out, size_t size) {
    char module[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    // A path that was cut off returns the full buffer size, so long results count as failures too.
    if (length == 0 || length >= sizeof module - 1) {
        not_saved("the program's folder is unknown", "");
        return 0;
    }
    char drive[_MAX_DRIVE];
    char dir[_MAX_DIR];
    _splitpath(module, drive, dir, nullptr, nullptr);
    const int written = std::snprintf(out, size, "%s%s%s", drive, dir, SHOTS_FOLDER);
    if (written < 0 || static_cast<size_t>(written) >= size) {
        not_saved("the folder's path is too long", module);
        return 0;
    }
    if (!folder_make(out)) {
        not_saved("cannot make the folder", out);
        return 0;
    }
    return 1;
}

void shot_key_frame_start() {
    if (!pressed || graphics_state().screenshot_pending) return;
    // Cleared before the folder is tried, so a failure is reported once and not on every frame.
    pressed = 0;
    char folder[GRAPHICS_PATH_SIZE];
    if (!shots_folder(folder, sizeof folder)) return;
    screenshot_request(folder);
    requested = 1;
}

void shot_key_frame_end() {
    if (!requested) return;
    requested = 0;
    const char* path = screenshot_written();
    if (path[0] == '\0') {
        not_saved("cannot write into", graphics_state().screenshot_dir);
        return;
    }
    // Keeps what follows the last separator; a path without one is shown whole.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    notice_show("%s\\%s %s", SHOTS_FOLDER, name, SAVED_TEXT);
}
