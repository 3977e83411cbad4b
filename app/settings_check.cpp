// The checks behind the settings warnings: what a user most likely got wrong in KESTOR.TXT.
#include "app/settings_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/program.h"
#include "app/settings.h"
#include "platform/d3d9/d3d9.h"

static const char* const KNOWN_KEYS[] = {"WIDTH", "HEIGHT", "FULLSCREEN"};

static bool plain_decimal(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return text[0] != '\0';
}

static bool equal_but_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

static void check_side(const char* file_name, const char* key) {
    const char* text = settings_get_text(key);
    int32_t value;
    if (text == nullptr || !settings_get_int(key, &value)) return;
    const char* name = program_desc().name;
    if (!plain_decimal(text)) {
        std::fprintf(stderr,
                     "%s: %s: %s '%s' is not a plain decimal number; it is read as %d (every byte "
                     "taken as a digit)\n",
                     name, file_name, key, text, value);
    } else if (std::strlen(text) > 10 || std::strtoull(text, nullptr, 10) > INT32_MAX) {
        std::fprintf(stderr, "%s: %s: %s %s is too large; it is read as %d\n", name, file_name, key, text, value);
    } else if (value < 1) {
        std::fprintf(stderr, "%s: %s: %s %s gives no window: a side is at least 1 pixel\n", name, file_name, key,
                     text);
    } else if (static_cast<uint32_t>(value) > D3D9_BACK_BUFFER_SIDE_MAX) {
        std::fprintf(stderr,
                     "%s: %s: %s %s is more than the graphics device makes (at most %u pixels a side)\n",
                     name, file_name, key, text, D3D9_BACK_BUFFER_SIDE_MAX);
    }
}

void settings_check(const char* file_name) {
    check_side(file_name, "WIDTH");
    check_side(file_name, "HEIGHT");
    for (const SettingsEntry& e : settings_table().entries) {
        if (e.key[0] == '\0' || e.value[0] == '\0') continue;
        for (const char* known : KNOWN_KEYS) {
            if (std::strcmp(e.key, known) != 0 && equal_but_case(e.key, known)) {
                std::fprintf(stderr, "%s: %s: '%s' is no key the program reads: keys are case-sensitive (did you mean '%s'?)\n",
                             program_desc().name, file_name, e.key, known);
            }
        }
    }
}
