// Text overlay: a table of 16 byte buffers of text records, the print family that
// appends records without touching the device, and the draw pass that draws every
// record with the one overlay font and rewinds the buffer.
// Records are written little-endian and every header starts on a 4-byte boundary from
// the buffer start. Printing formats into one fixed 2048-byte area and allocates nothing.
// An index outside the table acts as a slot that is not active.
#include "render/text.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/window.h"

// Each print function fills a RecordFields and hands it to append_record, which formats the text,
// writes header and text at the slot's cursor and leaves an end marker there, so the next record
// overwrites that marker. A slot therefore reads as a complete list between any two calls.
// text_draw walks from data to cursor, sends each text to text_draw_string and rewinds the slot
// for the next round. Printing needs a slot from text_buffer_alloc first, and visible output needs
// font_create; without either, calls do nothing visible.
static_assert(std::endian::native == std::endian::little, "records are little-endian");

#define TEXT_RECORD_SLACK 8  // terminator, alignment fill and end marker
#define TEXT_DEFAULT_COLOR 0xFFFFFFFFu
#define TEXT_DEFAULT_SIZE 16

static TextBuffer g_buffers[TEXT_BUFFER_SLOTS];
// Shared by all print calls and overwritten by each, so two prints must not run at the same time.
static char g_format_area[TEXT_FORMAT_AREA_SIZE];
static ID3DXFont* g_font;

// Checks the range only; callers still test active or data, since a slot in the table may own no
// memory.
static TextBuffer* slot_at(int32_t index) {
    if (index < 0 || index >= TEXT_BUFFER_SLOTS) return nullptr;
    return &g_buffers[index];
}

// Does no range check, unlike slot_at, so the caller must pass 0 to 15.
TextBuffer& text_buffer_slot(int32_t index) { return g_buffers[index]; }

// Zeroes the pointers without freeing them, so it belongs where no slot owns memory;
// text_buffers_release_all is the one that frees.
void text_buffers_clear() { std::memset(g_buffers, 0, sizeof(g_buffers)); }

void text_buffers_release_all() {
    for (TextBuffer& slot : g_buffers) {
        if (slot.data == nullptr) continue;
        std::free(slot.data);
        slot.data = nullptr;
        slot.cursor = nullptr;
        slot.capacity = 0;
        slot.active = 0;
    }
}

// Takes the lowest free slot and returns its index, or -1 when the table is full or malloc fails.
// A freed index can be handed out again by the next call.
int32_t text_buffer_alloc(int32_t capacity) {
    // A buffer must at least hold its end marker.
    if (capacity < 1) return -1;
    for (int32_t i = 0; i < TEXT_BUFFER_SLOTS; ++i) {
        TextBuffer& slot = g_buffers[i];
        if (slot.data != nullptr || slot.capacity != 0) continue;
        auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
        if (data == nullptr) return -1;
        slot.index = i;
        slot.active = 1;
        slot.capacity = capacity;
        slot.data = data;
        slot.cursor = data;
        // Makes the new buffer an empty list before anything is printed to it.
        data[0] = TEXT_END_MARKER;
        return i;
    }
    return -1;
}

void text_buffer_free(int32_t index) {
    TextBuffer* slot = slot_at(index);
    if (slot == nullptr || slot->active == 0 || slot->data == nullptr) return;
    std::free(slot->data);
    slot->data = nullptr;
    slot->cursor = nullptr;
    slot->capacity = 0;
    slot->active = 0;
}

// Keeps the memory and capacity; only the cursor and first byte change, so older bytes stay behind
// the marker.
void text_buffer_rewind(int32_t index) {
    TextBuffer* slot = slot_at(index);
    if (slot == nullptr || slot->data == nullptr) return;
    slot->cursor = slot->data;
    slot->data[0] = TEXT_END_MARKER;
}

uint8_t* text_buffer_data(int32_t index) {
    TextBuffer* slot = slot_at(index);
    return slot == nullptr ? nullptr : slot->data;
}

// The print functions fill this by position, and most members share one type, so reordering them
// would silently mix up values.
struct RecordFields {
    int32_t font;
    uint32_t color;
    int32_t user_value;
    int32_t size;
    int32_t x;
    int32_t y;
};

// Appends a whole record or nothing; a record that does not fit is dropped without notice to the
// caller.
static void append_record(int32_t index, const RecordFields& fields, const char* format,
                          va_list args) {
    TextBuffer* slot = slot_at(index);
    if (slot == nullptr || slot->active == 0 || slot->data == nullptr) return;

    int formatted = std::vsnprintf(g_format_area, sizeof(g_format_area), format, args);
    // vsnprintf returns the length the full text would have had, so it is cut to the 2047
    // characters actually stored. A formatting error gives a record with empty text.
    int32_t length = formatted < 0 ? 0 : formatted;
    if (length > TEXT_FORMAT_AREA_SIZE - 1) length = TEXT_FORMAT_AREA_SIZE - 1;

    int64_t used = slot->cursor - slot->data;
    // The 64-bit used keeps this sum from overflowing. "abc" in an empty buffer gives 0 + 3 + 40 +
    // 8 = 51, so the capacity must be at least 52.
    if (used + length + TEXT_RECORD_HEADER_SIZE + TEXT_RECORD_SLACK >= slot->capacity) return;

    TextRecord record{};
    record.kind = TEXT_RECORD_KIND;
    record.header_size = TEXT_RECORD_HEADER_SIZE;
    record.font = fields.font;
    record.color = fields.color;
    record.user_value = fields.user_value;
    // One size fills both axes. Size, font and user value are carried in the record but do not
    // affect text_draw.
    record.size_x = fields.size;
    record.size_y = fields.size;
    record.x = fields.x;
    record.y = fields.y;
    record.length = length;
    // Rounds up to a multiple of 4 that is greater than length, leaving room for at least one
    // zero: 3 gives 4, but 4 gives 8. text_draw relies on that zero to end the string.
    record.padded_length = (length / 4) * 4 + 4;
    std::memcpy(slot->cursor, &record, sizeof(record));
    slot->cursor += TEXT_RECORD_HEADER_SIZE;

    // Text, its terminator and the fill up to the next 4-byte boundary.
    std::memcpy(slot->cursor, g_format_area, static_cast<size_t>(length));
    std::memset(slot->cursor + length, 0, static_cast<size_t>(record.padded_length - length));
    slot->cursor += record.padded_length;
    *slot->cursor = TEXT_END_MARKER;
}

// A macro because va_start must run in the variadic function itself, with its last named
// parameter.
#define APPEND(index, fields, format)              \
    do {                                           \
        va_list args;                              \
        va_start(args, format);                    \
        append_record(index, fields, format, args); \
        va_end(args);                              \
    } while (0)

void text_print(int32_t index, const char* format, ...) {
    RecordFields fields{0, TEXT_DEFAULT_COLOR, 0, TEXT_DEFAULT_SIZE, 0, 0};
    APPEND(index, fields, format);
}

void text_print_at(int32_t index, int32_t x, int32_t y, uint32_t color, const char* format,
                   ...) {
    RecordFields fields{0, color, 0, TEXT_DEFAULT_SIZE, x, y};
    APPEND(index, fields, format);
}

void text_print_font(int32_t index, int32_t font, int32_t x, int32_t y, uint32_t color,
                     const char* format, ...) {
    RecordFields fields{font, color, 0, TEXT_DEFAULT_SIZE, x, y};
    APPEND(index, fields, format);
}

// The parameters come in a different order from the RecordFields members, so the initializer
// rearranges them.
void text_print_full(int32_t index, int32_t user_value, int32_t font, int32_t size, int32_t x,
                     int32_t y, uint32_t color, const char* format, ...) {
    RecordFields fields{font, color, user_value, size, x, y};
    APPEND(index, fields, format);
}

// Goes to slot 0, the first one text_buffer_alloc hands out from an empty table; until that slot
// is allocated the text is dropped.
void text_out_color(int32_t x, int32_t y, uint32_t color, const char* format, ...) {
    RecordFields fields{0, color, 0, TEXT_DEFAULT_SIZE, x, y};
    APPEND(0, fields, format);
}

void text_out(int32_t x, int32_t y, const char* format, ...) {
    RecordFields fields{0, TEXT_DEFAULT_COLOR, 0, TEXT_DEFAULT_SIZE, x, y};
    APPEND(0, fields, format);
}

void font_create(IDirect3DDevice9* device) {
    // "ＭＳ　Ｐゴシック" in Shift-JIS.
    static const char face_name[] =
        "\x82\x6c\x82\x72\x81\x40\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
    // Drops the previous font first, so calling again replaces it without leaking a reference. If
    // creation then fails, no font is left and text_draw_string does nothing.
    font_release();
    ID3DXFont* font = nullptr;
    if (FAILED(D3DXCreateFontA(device, 16, 8, 400, 0, FALSE, 128, 0, 0, 0x41, face_name,
                               &font))) {
        font = nullptr;
    }
    g_font = font;
}

void font_release() {
    if (g_font == nullptr) return;
    g_font->Release();
    g_font = nullptr;
}

ID3DXFont* overlay_font() { return g_font; }

void text_draw_string(const char* text, int32_t x, int32_t y, uint32_t color) {
    if (g_font == nullptr) return;
    // The text starts at x, y and, with format flags 0, is left- and top-aligned and clipped at
    // the right and bottom screen edges.
    RECT rect{x, y, screen_width(), screen_height()};
    INT count = static_cast<INT>(std::strlen(text)) + 1;
    g_font->DrawTextA(nullptr, text, count, &rect, 0, color);
}

// x − 0.5 in single precision, truncated toward zero. Values that round up to 2^31 in
// single precision stay at the largest integer instead of overflowing the conversion.
int32_t text_draw_coordinate(int32_t value) {
    // 10 becomes 9.5 and then 9, while 0 becomes -0.5 and then 0, and -3 becomes -3.5 and then -3:
    // small positive values move by one, zero and negative ones stay.
    float shifted = static_cast<float>(value) - 0.5f;
    if (shifted >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(shifted);
}

// Without a device it returns before the rewind, so records stay queued. The device states are set
// even when the slot is empty or invalid, and are not restored here.
void text_draw(IDirect3DDevice9* device, int32_t index) {
    if (device == nullptr) return;
    device->SetVertexShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);

    TextBuffer* slot = slot_at(index);
    if (slot == nullptr || slot->data == nullptr) return;
    // Records end at the marker; the cursor bounds the walk as well.
    const uint8_t* at = slot->data;
    while (at < slot->cursor && *at != TEXT_END_MARKER) {
        TextRecord record;
        std::memcpy(&record, at, sizeof(record));
        text_draw_string(reinterpret_cast<const char*>(at + TEXT_RECORD_HEADER_SIZE),
                         text_draw_coordinate(record.x), text_draw_coordinate(record.y),
                         record.color);
        // Steps over header and padded text to the next header; for "abc" that is 40 + 4 = 44
        // bytes.
        at += TEXT_RECORD_HEADER_SIZE + record.padded_length;
    }
    // Runs even when no font exists and nothing was drawn, so the buffer does not fill up with old
    // records.
    text_buffer_rewind(index);
}
