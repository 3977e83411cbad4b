// The notice line: formatted once into a fixed buffer (cut at its end), then printed into
// the frame text buffer for NOTICE_FRAMES frames. Its left edge stays on the screen.
#include "render/notice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/window.h"
#include "render/graphics.h"
#include "render/text.h"

#define NOTICE_SIZE 512
#define NOTICE_BELOW_CAPTION 24
#define NOTICE_TEXT_SIZE 16

static char line[NOTICE_SIZE];
static int32_t frames_left;

void notice_show(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    frames_left = NOTICE_FRAMES;
}

void notice_print() {
    if (frames_left <= 0) return;
    --frames_left;
    const int32_t length = static_cast<int32_t>(std::strlen(line));
    int32_t x = screen_width() / 2 - 4 * length;
    if (x < 0) x = 0;
    text_print_full(frame_text_buffer(), 0, 0, NOTICE_TEXT_SIZE, x, screen_height() / 2 + NOTICE_BELOW_CAPTION,
                    NOTICE_COLOR, "%s", line);
}

const char* notice_text() { return frames_left > 0 ? line : ""; }
