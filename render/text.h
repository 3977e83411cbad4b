// Text overlay: print operations append self-describing records to byte buffers
// without touching the device; once per frame the draw pass draws every record with
// the one overlay font and rewinds the buffer. Up to 16 buffers.
#pragma once

#include <cstdint>

#include "platform/d3dx9/d3dx9.h"

#define TEXT_BUFFER_SLOTS 16
#define TEXT_RECORD_HEADER_SIZE 40
#define TEXT_FORMAT_AREA_SIZE 2048
#define TEXT_RECORD_KIND 'H'
#define TEXT_END_MARKER 'E'

struct TextBuffer {
    int32_t index;
    int32_t active;
    int32_t capacity;
    uint8_t* data;
    uint8_t* cursor;
};

// Header of one record, little-endian, 40 bytes; the text follows it.
struct TextRecord {
    uint8_t kind;
    uint8_t reserved0;
    uint8_t header_size;
    uint8_t reserved1;
    int32_t font;
    uint32_t color;
    int32_t user_value;
    int32_t size_x;
    int32_t size_y;
    int32_t x;
    int32_t y;
    int32_t length;
    int32_t padded_length;
};
static_assert(sizeof(TextRecord) == TEXT_RECORD_HEADER_SIZE, "record header is 40 bytes");

TextBuffer& text_buffer_slot(int32_t index);  // index 0-15
void text_buffers_clear();
void text_buffers_release_all();
int32_t text_buffer_alloc(int32_t capacity);
void text_buffer_free(int32_t index);
void text_buffer_rewind(int32_t index);
uint8_t* text_buffer_data(int32_t index);

void text_print(int32_t index, const char* format, ...);
void text_print_at(int32_t index, int32_t x, int32_t y, uint32_t color, const char* format, ...);
void text_print_font(int32_t index, int32_t font, int32_t x, int32_t y, uint32_t color,
                     const char* format, ...);
void text_print_full(int32_t index, int32_t user_value, int32_t font, int32_t size, int32_t x,
                     int32_t y, uint32_t color, const char* format, ...);
void text_out_color(int32_t x, int32_t y, uint32_t color, const char* format, ...);
void text_out(int32_t x, int32_t y, const char* format, ...);

void font_create(IDirect3DDevice9* device);
void font_release();
ID3DXFont* overlay_font();
void text_draw_string(const char* text, int32_t x, int32_t y, uint32_t color);
// The drawing position of a record coordinate: value - 0.5 in single precision,
// truncated toward zero.
int32_t text_draw_coordinate(int32_t value);
void text_draw(IDirect3DDevice9* device, int32_t index);
