// Shift-JIS text from UTF-8. The text overlay (render/text.h), the window title and the
// captions take Shift-JIS (code page 932, as Windows extends it); a program whose source
// is UTF-8 turns its texts into Shift-JIS with this, once, before printing them.
#pragma once

#include <cstdint>

// Writes the UTF-8 text as Shift-JIS into out, NUL-terminated, size bytes at most.
// Characters that Shift-JIS has no code for become '?', and so does invalid UTF-8. 1 when
// the whole text fits; 0 otherwise, with out left empty (when size is at least 1).
int sjis_from_utf8(const char* utf8, char* out, int32_t size);
