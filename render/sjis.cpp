// Shift-JIS from UTF-8 through UTF-16, with the system's code page conversions.
#include "render/sjis.h"

#include <vector>

#include "platform/win32/win32.h"

#define SJIS_CODE_PAGE 932

int sjis_from_utf8(const char* utf8, char* out, int32_t size) {
    if (size <= 0) return 0;
    out[0] = '\0';
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (units <= 0) return 0;
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), units) != units) return 0;
    if (WideCharToMultiByte(SJIS_CODE_PAGE, 0, wide.data(), units, out, size, nullptr, nullptr) <= 0) {
        out[0] = '\0';  // a conversion cut short may have written part of the text
        return 0;
    }
    return 1;
}
