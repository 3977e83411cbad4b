// Code page 932 (Shift-JIS as Windows extends it): decoding one character at a time
// for the overlay font, whole texts to UTF-8 for the window title and message boxes, and
// encoding one character for WideCharToMultiByte.
#pragma once

#include <cstddef>
#include <string>

// Decodes the character at text[0]; returns the bytes it takes (1 or 2, never more than
// length) and stores its code point, or U+FFFD for a byte sequence that is not a
// character. full_width is set for two-byte characters.
size_t cp932_next(const unsigned char* text, size_t length, char32_t* code_point,
                  bool* full_width);

// Writes the code of a character (1 or 2 bytes) and returns its length; 0 when the page has
// none. Of two codes for one character the one Windows encodes to is taken.
size_t cp932_encode(char32_t code_point, unsigned char out[2]);

// The whole text in UTF-8; undecodable sequences become U+FFFD.
std::string cp932_to_utf8(const char* text, size_t length);
