// One line of text for the user, shown for two seconds (60 frames) in the captions'
// orange and size, centred one line below where the captions stand; a new line replaces
// the one shown.
#pragma once

#include <cstdint>

#define NOTICE_FRAMES 60
#define NOTICE_COLOR 0xFFFF8000u

// Shows the printf-style line (Shift-JIS, cut at 511 bytes) in the next NOTICE_FRAMES frames.
void notice_show(const char* format, ...);
// Once per frame: queues the line into the frame text buffer while its time lasts.
void notice_print();
// The line shown, or an empty text when none is.
const char* notice_text();
