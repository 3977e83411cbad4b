// wsprintfA: C formatting into a caller's buffer, which holds at most 1024 characters and
// the terminating NUL, as the platform's call does. Returns the characters stored.
#include <cstdarg>

#include "platform/win32/win32.h"

static constexpr int WSPRINTF_MAX = 1024;

int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, WSPRINTF_MAX + 1, format, args);
    va_end(args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return n < WSPRINTF_MAX ? n : WSPRINTF_MAX;
}
