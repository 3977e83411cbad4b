// KESTOR.TXT reader. Tokens are runs of non-white-space bytes, taken as key and value
// pairs into a fixed table of 16 entries; a '#' token where a key is expected drops the
// rest of its line. A token is measured in full but only its first bytes are kept, so no
// length can write past the read buffer; reading stops at a token of 1024 bytes or more,
// at a key or value of 127 bytes or more, at a full table, and at a key with no value
// after it (that key does not count).
#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"

#define TOKEN_LIMIT 1024   // a token this long ends the reading
#define TEXT_LIMIT 127     // a key or value this long ends the reading

static SettingsTable table;

struct Token {
    char text[TOKEN_LIMIT];
    size_t length;  // bytes in the token, counted up to TOKEN_LIMIT
};

static bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the next token; false at the end of the file. Stops consuming once the token has
// reached TOKEN_LIMIT bytes, since the reading ends there anyway.
static bool read_token(FILE* file, Token* token) {
    int c;
    do {
        c = std::fgetc(file);
    } while (c != EOF && is_space(c));
    if (c == EOF) return false;
    token->length = 0;
    while (c != EOF && !is_space(c)) {
        if (token->length < TOKEN_LIMIT - 1) token->text[token->length] = static_cast<char>(c);
        if (++token->length >= TOKEN_LIMIT) break;
        c = std::fgetc(file);
    }
    // The white space that ended the token stays in the stream: a comment token that
    // ends its line must not skip the next one.
    if (c != EOF && is_space(c)) std::ungetc(c, file);
    token->text[token->length < TOKEN_LIMIT ? token->length : TOKEN_LIMIT - 1] = '\0';
    return true;
}

static void skip_line(FILE* file) {
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF || c == '\n' || c == '\r' || c == 0 || c == 26 || c == 0xFF) return;
    }
}

// Copies a token known to be shorter than TEXT_LIMIT; a NUL inside it ends the text there.
static void copy_text(char* out, const Token& token) {
    std::memcpy(out, token.text, token.length);
    out[token.length] = '\0';
}

static void read_pairs(FILE* file) {
    static Token token;
    int n = 0;
    while (read_token(file, &token)) {
        if (token.length >= TOKEN_LIMIT) return;
        if (token.text[0] == '#') {
            skip_line(file);
            continue;
        }
        if (token.length >= TEXT_LIMIT) return;
        copy_text(table.entries[n].key, token);
        if (!read_token(file, &token) || token.length >= TEXT_LIMIT) return;
        copy_text(table.entries[n].value, token);
        if (++n >= SETTINGS_MAX_ENTRIES) return;
    }
}

void settings_load(const char* path) {
    std::memset(&table, 0, sizeof table);
    FILE* file = crt::fopen(path, "rt");
    if (file == nullptr) return;
    read_pairs(file);
    std::fclose(file);
}

const SettingsTable& settings_table() { return table; }

const char* settings_get_text(const char* key) {
    for (const SettingsEntry& e : table.entries) {
        if (e.key[0] != '\0' && e.value[0] != '\0' && std::strcmp(e.key, key) == 0) return e.value;
    }
    return nullptr;
}

// Decimal digits without sign or checks: every byte, taken as a signed 8-bit number,
// enters as value * 10 + (byte - '0'), wrapping in 32 bits.
int settings_get_int(const char* key, int32_t* out) {
    *out = 0;
    const char* text = settings_get_text(key);
    if (text == nullptr) return 0;
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        value = value * 10u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)) - 48);
    }
    *out = static_cast<int32_t>(value);
    return 1;
}

void settings_end() {}
