// The text draw pass through the recording wrapper around the software device: its
// states on every pass, no drawing for an empty buffer or without a font, the half-pixel
// position rule, and the rewind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/text.h"
#include "tests/support/recording_device.h"

namespace {

// Runs text_draw on a recorder wrapped around the software device and compares the recorded calls
// with what a pass should issue. The fixture gives each test a new device and a 64 KiB text
// buffer; a test prints records, draws, and reads the recorder, clearing it first wherever font
// creation or an earlier pass has left calls in it. This list is the exact sequence of state calls
// that opens a pass, so a changed order fails as surely as a changed value.
const std::vector<std::string> PASS_STATES = {
    "SetVertexShader(null)",
    "SetFVF(324)",
    "SetRenderState(27,1)",
    "SetRenderState(20,6)",
    "SetRenderState(19,5)",
    "SetTextureStageState(0,1,4)",
    "SetTextureStageState(0,2,2)",
    "SetTextureStageState(0,3,0)",
    "SetTextureStageState(0,4,4)",
    "SetTextureStageState(0,5,2)",
    "SetTextureStageState(0,6,0)",
    "SetSamplerState(0,5,1)",
    "SetSamplerState(0,6,1)",
};

class TextDrawPass : public ::testing::Test {
protected:
    void SetUp() override {
        screen_size_set(320, 240);
        text_buffers_clear();
        buffer_ = text_buffer_alloc(65536);
        real_ = d3d9_test_create_device(320, 240, D3DFMT_X8R8G8B8);
        ASSERT_NE(real_, nullptr);
        device_ = new test::RecordingDevice(real_);
    }

    // The font was created on the recording device, so it is released before it, and the wrapper
    // goes before the device it wraps. The null checks matter because TearDown also runs after
    // SetUp has stopped at its assertion.
    void TearDown() override {
        font_release();
        text_buffers_release_all();
        text_buffers_clear();
        if (device_ != nullptr) device_->Release();
        if (real_ != nullptr) real_->Release();
    }

    // The min keeps resize from padding a short recording with empty strings.
    std::vector<std::string> first_calls(size_t count) const {
        std::vector<std::string> texts = device_->texts();
        texts.resize(std::min(texts.size(), count));
        return texts;
    }

    int32_t buffer_ = -1;
    IDirect3DDevice9* real_ = nullptr;
    test::RecordingDevice* device_ = nullptr;
};

TEST_F(TextDrawPass, EmptyBufferSetsStatesAndDrawsNothing) {
    font_create(device_);
    ASSERT_NE(overlay_font(), nullptr);
    device_->clear();
    text_draw(device_, buffer_);
    EXPECT_EQ(device_->texts(), PASS_STATES);
}

TEST_F(TextDrawPass, WithoutFontRecordsAreSkippedAndRewound) {
    ASSERT_EQ(overlay_font(), nullptr);
    text_print_at(buffer_, 10, 10, 0xFFFFFFFFu, "no font");
    text_draw(device_, buffer_);
    EXPECT_EQ(device_->texts(), PASS_STATES);
    EXPECT_EQ(text_buffer_slot(buffer_).cursor, text_buffer_data(buffer_));
    EXPECT_EQ(text_buffer_data(buffer_)[0], 'E');
}

TEST_F(TextDrawPass, EveryPassSetsStatesThenDrawsEachRecordOnce) {
    font_create(device_);
    ASSERT_NE(overlay_font(), nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        device_->clear();
        text_print_at(buffer_, 10, 10, 0xFFFFFFFFu, "frame %d", frame);
        text_print_at(buffer_, 10, 30, 0xFF00FF00u, "%s", "second");
        text_draw(device_, buffer_);
        EXPECT_EQ(first_calls(PASS_STATES.size()), PASS_STATES) << "frame " << frame;
        // One batch per record, each with its own colour.
        std::vector<D3DCOLOR> colours;
        // FVF 324 is 0x144: four position floats, then the diffuse colour, so the first vertex's
        // colour is bytes 16 to 19. A batch with less data yields 0, which matches neither
        // expected colour.
        for (const test::DeviceCall& call : device_->calls()) {
            if (call.name != "DrawIndexedPrimitiveUP") continue;
            colours.push_back(call.vertices.size() >= 20 ? *reinterpret_cast<const uint32_t*>(
                                                              call.vertices.data() + 16)
                                                        : 0);
        }
        EXPECT_EQ(colours, (std::vector<D3DCOLOR>{0xFFFFFFFFu, 0xFF00FF00u}));
        EXPECT_EQ(text_buffer_slot(buffer_).cursor, text_buffer_data(buffer_));
    }
    // Nothing printed since the last pass: nothing drawn.
    device_->clear();
    text_draw(device_, buffer_);
    EXPECT_EQ(device_->count("DrawIndexedPrimitiveUP"), 0);
}

TEST_F(TextDrawPass, RecordsDrawHalfAPixelUpAndLeft) {
    font_create(device_);
    ASSERT_NE(overlay_font(), nullptr);
    struct Case {
        int32_t x, y;
        LONG drawn_x, drawn_y;
    };
    // Half is subtracted and the fraction dropped toward zero: 100 gives 99.5 and 99, 0 gives -0.5
    // and 0, -5 gives -5.5 and -5.
    const Case cases[] = {{100, 50, 99, 49}, {0, 0, 0, 0}, {-5, -7, -5, -7}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        // The literal is split because "A" and "b" are hex digits and would otherwise be read as
        // part of the \xbf escape.
        const char* text = "\x8a\xbf" "Ab";  // 漢Ab
        device_->clear();
        text_print_at(buffer_, c.x, c.y, 0xFFFFFFFFu, "%s", text);
        text_draw(device_, buffer_);
        std::vector<test::DeviceCall> from_pass;
        for (const test::DeviceCall& call : device_->calls()) {
            if (call.name == "DrawIndexedPrimitiveUP") from_pass.push_back(call);
        }

        // The same text drawn straight through the font at the converted position is the
        // reference. Comparing whole vertex blocks checks the position without knowing the glyph
        // layout.
        device_->clear();
        RECT rect{c.drawn_x, c.drawn_y, 320, 240};
        overlay_font()->DrawTextA(nullptr, text, -1, &rect, 0, 0xFFFFFFFFu);
        std::vector<test::DeviceCall> direct;
        for (const test::DeviceCall& call : device_->calls()) {
            if (call.name == "DrawIndexedPrimitiveUP") direct.push_back(call);
        }
        ASSERT_EQ(from_pass.size(), 1u) << c.x << ", " << c.y;
        ASSERT_EQ(direct.size(), 1u);
        EXPECT_EQ(from_pass[0].vertices, direct[0].vertices) << c.x << ", " << c.y;
    }
}

}  // namespace
