// KESTOR.TXT: whitespace-separated key and value tokens, '#' comments where a key is
// expected, at most 16 pairs, keys and values of at most 126 characters.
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

void settings_load(const char* path);
const char* settings_get_text(const char* key);
int settings_get_int(const char* key, int32_t* out);
void settings_end();
