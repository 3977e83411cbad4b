// KESTOR.TXT: whitespace-separated key and value tokens, '#' comments where a key is
// expected, at most 16 pairs, keys and values of at most 126 characters. The framework
// reads it from the folder the program is started in, before anything else; it knows
// WIDTH and HEIGHT (the client size in pixels, 800 and 600 when absent) and FULLSCREEN
// (nonzero: full screen). Keys and values are bytes compared exactly; the first pair of a
// key wins. A program may read keys of its own.
#pragma once

#include <cstdint>

#define SETTINGS_MAX_ENTRIES 16
#define SETTINGS_TEXT_SIZE 128

struct SettingsEntry {
    char key[SETTINGS_TEXT_SIZE];
    char value[SETTINGS_TEXT_SIZE];
};

struct SettingsTable {
    SettingsEntry entries[SETTINGS_MAX_ENTRIES];
};

// Empties the table and reads the file; a missing file leaves it empty.
void settings_load(const char* path);
// The table as loaded, in file order (entries that do not count have an empty key or value).
const SettingsTable& settings_table();
// The value of the key, or none; the text lives as long as the table.
const char* settings_get_text(const char* key);
// 1 with the value read as decimal digits (no sign; other bytes give nonsense, not an
// error), or 0 with *out = 0 when the key is absent.
int settings_get_int(const char* key, int32_t* out);
// The end: releases nothing.
void settings_end();
