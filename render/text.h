// Text overlay: print operations append self-describing records to byte buffers
// without touching the device; once per frame the draw pass draws every record with
// the one overlay font and rewinds the buffer. Up to 16 buffers.
// Texts are byte strings in Shift-JIS (code page 932; ASCII is the same in it; a program's
// UTF-8 texts go through sjis_from_utf8 of render/sjis.h first), drawn in
// lines 16 pixels high with the face's own advances as GDI gives them: full-width
// characters about 16 pixels wide, half-width ones about 8 (a fixed-pitch face exactly
// 16 and 8). Positions are the text's top-left corner in pixels from the client area's
// top-left, drawn as x - 0.5 and y - 0.5 truncated toward zero (one pixel up and left for
// positive values); colours are ARGB, multiplied with the glyphs' coverage. Text lies over
// every sprite, and what a frame prints is drawn by that frame only: print again in every
// update to keep it on screen.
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
// Marks all 16 slots free without freeing their buffers.
void text_buffers_clear();
// Frees the buffer of every slot that holds one.
void text_buffers_release_all();
// A buffer of capacity bytes in the lowest free slot, owned by the table until
// text_buffer_free: its index, or -1 when no slot is free or memory runs out.
int32_t text_buffer_alloc(int32_t capacity);
// Frees the slot's buffer; printing into it afterwards does nothing.
void text_buffer_free(int32_t index);
// Empties the buffer (the draw pass does, after drawing it).
void text_buffer_rewind(int32_t index);
// The buffer's records, closed by TEXT_END_MARKER; none for a free slot.
uint8_t* text_buffer_data(int32_t index);

// The print family: the printf-style text (cut at 2047 bytes) appended as one record to
// buffer `index`; a record that does not fit is dropped, and a slot that is not active
// takes nothing. text_print writes white at (0, 0).
void text_print(int32_t index, const char* format, ...);
void text_print_at(int32_t index, int32_t x, int32_t y, uint32_t color, const char* format, ...);
// font, size and user_value are kept in the record only: every record is drawn with the one
// overlay font.
void text_print_font(int32_t index, int32_t font, int32_t x, int32_t y, uint32_t color,
                     const char* format, ...);
void text_print_full(int32_t index, int32_t user_value, int32_t font, int32_t size, int32_t x,
                     int32_t y, uint32_t color, const char* format, ...);
// Into slot 0, which is the frame text buffer (render/graphics.h); text_out writes white.
void text_out_color(int32_t x, int32_t y, uint32_t color, const char* format, ...);
void text_out(int32_t x, int32_t y, const char* format, ...);

// The overlay font, made for the Shift-JIS character set at device setup and released at
// teardown; overlay_font is none before it is made or when making it failed.
void font_create(IDirect3DDevice9* device);
void font_release();
ID3DXFont* overlay_font();
// Draws one text at once (inside the scene) from (x, y), clipped to the screen.
void text_draw_string(const char* text, int32_t x, int32_t y, uint32_t color);
// The drawing position of a record coordinate: value - 0.5 in single precision,
// truncated toward zero.
int32_t text_draw_coordinate(int32_t value);
// The draw pass, inside the scene: sets the text's device state, draws every record of the
// buffer in order and rewinds it. The frame runs it on the frame text buffer after the sprites.
void text_draw(IDirect3DDevice9* device, int32_t index);
