// Text buffers and records: the byte layout the print family writes, the capacity rule,
// slot allocation and freeing, and the drawing position of a record.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "render/text.h"

namespace {

// Prints into text buffers and reads the raw bytes back to pin down the record format and the slot
// rules. A buffer holds records one after another from its start, followed by an 'E' marker at the
// cursor; printing moves the cursor on, and rewinding puts cursor and marker back at the start.
// The slots are global state, so the fixture clears them before each test and releases and clears
// them afterwards, which lets tests count on the first allocation being slot 0.
class TextBuffers : public ::testing::Test {
protected:
    void SetUp() override { text_buffers_clear(); }
    void TearDown() override {
        text_buffers_release_all();
        text_buffers_clear();
    }

    // The end marker is not counted: it sits at the cursor, so data[used] is 'E' in a live buffer.
    static int32_t used(int32_t index) {
        const TextBuffer& slot = text_buffer_slot(index);
        return static_cast<int32_t>(slot.cursor - slot.data);
    }

    // Copying the four bytes avoids reading an int32_t through a byte pointer, which would break
    // the aliasing rules.
    static int32_t word(const uint8_t* at) {
        int32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
};

TEST_F(TextBuffers, RecordLayoutByteByByte) {
    int32_t index = text_buffer_alloc(4096);
    ASSERT_EQ(index, 0);
    // "ab12" has length 4 but needs 5 bytes with its zero, which is padded to 8. With the 40 bytes
    // before the text the record takes 48, so the end marker lands at offset 48.
    text_print_full(index, 7, 3, 24, 100, -50, 0x80FF2010u, "%s%d", "ab", 12);

    const uint8_t* data = text_buffer_data(index);
    EXPECT_EQ(data[0], 'H');
    EXPECT_EQ(data[1], 0);
    EXPECT_EQ(data[2], 40);
    EXPECT_EQ(data[3], 0);
    EXPECT_EQ(word(data + 4), 3);                                // font
    EXPECT_EQ(static_cast<uint32_t>(word(data + 8)), 0x80FF2010u);  // color
    EXPECT_EQ(word(data + 12), 7);                               // user value
    EXPECT_EQ(word(data + 16), 24);                              // size x
    EXPECT_EQ(word(data + 20), 24);                              // size y
    EXPECT_EQ(word(data + 24), 100);                             // x
    EXPECT_EQ(word(data + 28), -50);                             // y
    EXPECT_EQ(word(data + 32), 4);                               // length
    EXPECT_EQ(word(data + 36), 8);                               // padded length
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 40), 8),
              std::string("ab12\0\0\0\0", 8));
    EXPECT_EQ(data[48], 'E');
    EXPECT_EQ(used(index), 48);
}

TEST_F(TextBuffers, RecordSizeFollowsTextLength) {
    struct Case {
        const char* text;
        int32_t record_size;
    };
    // A record is 40 bytes plus the text and its zero rounded up to a multiple of 4. "abc" needs 4
    // bytes and gives 44, "abcd" needs 5, padded to 8, and gives 48, and "abcdefgh" needs 9,
    // padded to 12, and gives 52.
    const Case cases[] = {{"", 44}, {"abc", 44}, {"abcd", 48}, {"abcdefg", 48}, {"abcdefgh", 52}};
    int32_t index = text_buffer_alloc(4096);
    int32_t expected_used = 0;
    for (const Case& c : cases) {
        text_print(index, "%s", c.text);
        expected_used += c.record_size;
        EXPECT_EQ(used(index), expected_used) << "text \"" << c.text << "\"";
        EXPECT_EQ(used(index) % 4, 0);
        EXPECT_EQ(text_buffer_data(index)[used(index)], 'E');
    }
}

TEST_F(TextBuffers, PrintFamilyFields) {
    struct Expect {
        int32_t slot, font, user_value, size, x, y;
        uint32_t color;
    };
    ASSERT_EQ(text_buffer_alloc(1024), 0);
    ASSERT_EQ(text_buffer_alloc(1024), 1);
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so the slot numbers are
        // written out in the rows; the two assertions above make sure that slots 0 and 1 are the
        // ones allocated.
        void (*print)();
        Expect expect;
    };
    const Case cases[] = {
        {"text_print", [] { text_print(1, "t"); }, {1, 0, 0, 16, 0, 0, 0xFFFFFFFFu}},
        {"text_print_at", [] { text_print_at(1, 5, 6, 0x11223344u, "t"); },
         {1, 0, 0, 16, 5, 6, 0x11223344u}},
        {"text_print_font", [] { text_print_font(1, 2, 5, 6, 0x11223344u, "t"); },
         {1, 2, 0, 16, 5, 6, 0x11223344u}},
        {"text_print_full", [] { text_print_full(1, -9, 2, 32, 5, 6, 0x11223344u, "t"); },
         {1, 2, -9, 32, 5, 6, 0x11223344u}},
        {"text_out_color", [] { text_out_color(-3, 4, 0xFF000000u, "t"); },
         {0, 0, 0, 16, -3, 4, 0xFF000000u}},
        {"text_out", [] { text_out(-3, 4, "t"); }, {0, 0, 0, 16, -3, 4, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        text_buffer_rewind(0);
        text_buffer_rewind(1);
        c.print();
        const Expect& e = c.expect;
        ASSERT_EQ(used(e.slot), 44) << c.name;
        // The other buffer must stay empty, which shows that text_out and text_out_color go to
        // slot 0 and the rest to the index given.
        EXPECT_EQ(used(1 - e.slot), 0) << c.name;
        const uint8_t* r = text_buffer_data(e.slot);
        EXPECT_EQ(word(r + 4), e.font) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(word(r + 8)), e.color) << c.name;
        EXPECT_EQ(word(r + 12), e.user_value) << c.name;
        EXPECT_EQ(word(r + 16), e.size) << c.name;
        EXPECT_EQ(word(r + 20), e.size) << c.name;
        EXPECT_EQ(word(r + 24), e.x) << c.name;
        EXPECT_EQ(word(r + 28), e.y) << c.name;
        EXPECT_EQ(r[40], 't') << c.name;
    }
}

TEST_F(TextBuffers, FullBufferDropsRecordUntilRewound) {
    int32_t index = text_buffer_alloc(65536);
    const char* text = "twenty bytes of text";
    // 20 characters and the zero pad to 24, so each record takes 64 bytes. After 1023 of them
    // 65472 bytes are used and exactly 64 remain: the record alone would fit, but not with an end
    // marker after it, so it is dropped.
    ASSERT_EQ(std::strlen(text), 20u);
    for (int i = 0; i < 1023; ++i) text_print(index, "%s", text);
    EXPECT_EQ(used(index), 1023 * 64);

    // The extra byte takes in the end marker, so the comparison also shows that a dropped record
    // leaves the marker in place.
    std::string before(reinterpret_cast<const char*>(text_buffer_data(index)), 1023 * 64 + 1);
    text_print(index, "%s", text);
    EXPECT_EQ(used(index), 1023 * 64);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text_buffer_data(index)), before.size()),
              before);

    text_buffer_rewind(index);
    EXPECT_EQ(used(index), 0);
    EXPECT_EQ(text_buffer_data(index)[0], 'E');
    text_print(index, "%s", text);
    EXPECT_EQ(used(index), 64);
}

TEST_F(TextBuffers, LongTextIsCutTo2047Bytes) {
    int32_t index = text_buffer_alloc(8192);
    std::string long_text(3000, 'x');
    // 2047 characters and the zero make 2048 bytes, already a multiple of 4, so no more padding is
    // added.
    text_print(index, "%s", long_text.c_str());
    const uint8_t* r = text_buffer_data(index);
    EXPECT_EQ(word(r + 32), 2047);
    EXPECT_EQ(word(r + 36), 2048);
    EXPECT_EQ(r[40 + 2046], 'x');
    EXPECT_EQ(r[40 + 2047], 0);
    EXPECT_EQ(used(index), 40 + 2048);
}

TEST_F(TextBuffers, SlotsAllocateLowestFirstAndFreedSlotsTakeNothing) {
    for (int32_t i = 0; i < TEXT_BUFFER_SLOTS; ++i) EXPECT_EQ(text_buffer_alloc(256), i);
    EXPECT_EQ(text_buffer_alloc(256), -1);

    text_buffer_free(5);
    EXPECT_EQ(text_buffer_data(5), nullptr);
    EXPECT_EQ(text_buffer_slot(5).active, 0);
    EXPECT_EQ(text_buffer_slot(5).capacity, 0);
    text_print_at(5, 1, 2, 0xFFFFFFFFu, "ignored");  // writes nothing, does not crash
    text_buffer_free(5);                             // a second free does nothing
    // Slot 5 is the only free one, and it takes the new capacity rather than the old 256.
    EXPECT_EQ(text_buffer_alloc(128), 5);
    EXPECT_EQ(text_buffer_slot(5).capacity, 128);
    EXPECT_EQ(text_buffer_data(5)[0], 'E');
}

TEST_F(TextBuffers, OutOfRangeIndicesAndSizesAreRefused) {
    EXPECT_EQ(text_buffer_alloc(0), -1);
    EXPECT_EQ(text_buffer_alloc(-8), -1);
    EXPECT_EQ(text_buffer_slot(0).active, 0);
    // No slot 0 exists: text_out has nowhere to write.
    text_out(0, 0, "nothing");
    for (int32_t index : {-1, TEXT_BUFFER_SLOTS, 1 << 30}) {
        text_print(index, "x");
        text_buffer_rewind(index);
        text_buffer_free(index);
        EXPECT_EQ(text_buffer_data(index), nullptr);
    }
    // A buffer too small for any record keeps only its end marker.
    int32_t tiny = text_buffer_alloc(48);
    text_print(tiny, "");
    EXPECT_EQ(used(tiny), 0);
}

TEST(TextDrawCoordinate, HalfPixelTowardZero) {
    struct Case {
        int32_t value, drawn;
    };
    // The large values show single-precision arithmetic: 16777215.5 cannot be held in a float and
    // rounds to 16777216. INT32_MAX becomes 2^31 as a float, which no longer fits an int32_t, and
    // the expected result is the limit itself.
    const Case cases[] = {{100, 99}, {50, 49}, {1, 0}, {0, 0}, {-1, -1}, {-37, -37},
                          {16777216, 16777216}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(text_draw_coordinate(c.value), c.drawn) << c.value;
}

}  // namespace
