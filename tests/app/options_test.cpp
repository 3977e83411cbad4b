// The framework's options: what each command line gives, what is left for the program,
// and the clear refusals.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/options.h"
#include "tests/support/support.h"

namespace {

// Runs options_parse over tables of command lines and checks the three things it hands back: the
// return value, the AppOptions it fills and, for a refusal, the error text. A good line returns 1
// and a refused one 0, with a message that must hold a given part. The last two tests go a step
// further and pass the parsed options with a frame number to options_press_keys and
// options_screenshot_due, so a list such as 2,4 is followed from its text to the frame it acts in.
TEST(Options, CommandLinesThatParse) {
    struct Good {
        const char* line;
        uint32_t frames;
        std::vector<uint32_t> shots;
        const char* dir;
        int no_limit;
        std::vector<std::string> program_args;
    };
    // Frames is 0 where the line sets no limit, so a screenshot frame then has no last frame to
    // exceed. In the quoted folder the backslash before 'w' stays as it is, while the two before
    // the closing quote become one and the quote still ends the argument: the result is a
    // dir\with\.
    const Good cases[] = {
        {"", 0, {}, "", 0, {}},
        {"   ", 0, {}, "", 0, {}},
        {"--frames 300", 300, {}, "", 0, {}},
        {"--no-frame-limit\t--frames 2", 2, {}, "", 1, {}},
        {"--frames 9 --screenshot-at 1,5,9 --screenshot-dir /tmp/x", 9, {1, 5, 9}, "/tmp/x", 0, {}},
        {"--screenshot-dir \"a dir\\with\\\\\" --screenshot-at 3", 0, {3}, "a dir\\with\\", 0, {}},
        {"--screenshot-dir a\\\"b --screenshot-at 2147483647", 0, {2147483647}, "a\"b", 0, {}},
        // A value after '=', which may hold another '='.
        {"--frames=300 --screenshot-at=1,5 --screenshot-dir=a=b", 300, {1, 5}, "a=b", 0, {}},
        {"--frame-report --frames 2", 2, {}, "", 0, {}},
        // Whatever is not the framework's goes to the program, in order, as it stands.
        {"pack.pak --frames 3 --picture \"my pic.png\" -x --material=m.png", 3, {}, "", 0,
         {"pack.pak", "--picture", "my pic.png", "-x", "--material=m.png"}},
    };
    for (const Good& c : cases) {
        AppOptions o;
        std::string error;
        // A failed parse ends the whole test here, since the fields checked below mean nothing
        // without a parse.
        ASSERT_EQ(options_parse(c.line, &o, &error), 1) << c.line << ": " << error;
        EXPECT_EQ(o.frames, c.frames) << c.line;
        // The frames are a plain array with a count; copying just the counted part into a vector
        // compares number, order and values at once.
        EXPECT_EQ(std::vector<uint32_t>(o.screenshot_frames, o.screenshot_frames + o.screenshot_count), c.shots)
            << c.line;
        EXPECT_STREQ(o.screenshot_dir, c.dir) << c.line;
        EXPECT_EQ(o.no_frame_limit, c.no_limit) << c.line;
        // Has no column in the table: the expected value is looked up in the line itself, so no
        // row may carry this text as an argument meant for the program.
        EXPECT_EQ(o.frame_report, std::strstr(c.line, "--frame-report") != nullptr) << c.line;
        EXPECT_EQ(o.program_args, c.program_args) << c.line;
    }
}

TEST(Options, BadCommandLinesAreRefusedWithAMessage) {
    struct Bad {
        const char* line;
        const char* message_part;
    };
    // Given together with --screenshot-at, so that the length of the path is the only reason left
    // to refuse the line.
    std::string long_dir = "--screenshot-at 1 --screenshot-dir ";
    long_dir.append(300, 'd');
    std::string many = "--screenshot-dir d --screenshot-at 1";
    // Frame 1 is already in the string and the loop adds 2 to 65: 65 frames, one more than the 64
    // allowed.
    for (int i = 2; i <= 65; ++i) many.append(",").append(std::to_string(i));
    std::string many_presses = "--press 1:A";
    for (int i = 2; i <= 65; ++i) many_presses.append(",").append(std::to_string(i)).append(":A");
    // The rows sit on the edges of the rules. 2147483648 is one above the limit; the 20-digit
    // number does not fit in 64 bits either, so it shows that the digits are not left to wrap into
    // something acceptable. The table keeps pointers into the three strings built above, which
    // must not change from here on.
    const Bad cases[] = {
        {"--frames", "--frames needs a value"},
        {"--frames 0", "--frames takes"},
        {"--frames -3", "--frames takes"},
        {"--frames 12x", "'12x'"},
        {"--frames 2147483648", "--frames 2147483648 is too large: at most 2147483647"},
        {"--frames 99999999999999999999", "--frames 99999999999999999999 is too large"},
        {"--frames=", "--frames takes a number of frames of 1 or more, not ''"},
        {"--screenshot-dir= --screenshot-at 3", "--screenshot-dir takes a path"},
        {"--frames=-1", "--frames takes"},
        {"--frames 1 --frames 4", "--frames is given twice"},
        {"--frames=1 --frames=1", "--frames is given twice"},
        {"--no-frame-limit --no-frame-limit", "--no-frame-limit is given twice"},
        {"--no-frame-limit=1", "--no-frame-limit takes no value"},
        {"--frame-report=", "--frame-report takes no value"},
        {"--screenshot-at 1 --screenshot-dir d --screenshot-at 2", "--screenshot-at is given twice"},
        {"--screenshot-at 1,3000000000 --screenshot-dir d", "--screenshot-at frame 3000000000 is too large"},
        {"--press 3:A --press=4:B", "--press is given twice"},
        {"--press 99999999999:A", "--press frame 99999999999 is too large"},
        {"--press 1-99999999999:A", "--press frame 99999999999 is too large"},
        {"--screenshot-at 1,,2 --screenshot-dir d", "--screenshot-at takes"},
        {"--screenshot-at 1, --screenshot-dir d", "--screenshot-at takes"},
        {"--screenshot-at 0 --screenshot-dir d", "--screenshot-at takes"},
        {"--screenshot-at 3", "go together"},
        {"--screenshot-dir d", "go together"},
        {"--screenshot-dir \"\" --screenshot-at 1", "--screenshot-dir takes"},
        {long_dir.c_str(), "--screenshot-dir takes"},
        {many.c_str(), "at most 64"},
        {"--frames 5 --screenshot-at 6 --screenshot-dir d", "after the last frame"},
        {"--press", "--press needs a value"},
        {"--press 3", "--press takes"},
        {"--press 0:Down", "--press takes"},
        {"--press 5-3:Down", "--press takes"},
        {"--press 3-:Down", "--press takes"},
        {"--press 3:F5", "--press takes"},
        {"--press 3:", "--press takes"},
        {"--press 3:Down,", "--press takes"},
        {"--press 3:Down,,4:Up", "--press takes"},
        {many_presses.c_str(), "at most 64"},
    };
    for (const Bad& c : cases) {
        AppOptions o;
        std::string error;
        EXPECT_EQ(options_parse(c.line, &o, &error), 0) << c.line;
        // Looks for a part of the message only, so the wording around it may change; an empty
        // message fails in every row.
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.line << " gave: " << error;
    }
}

TEST(Options, HelpWinsOverAnythingElse) {
    // One AppOptions serves every parse in this test on purpose: help is 1 after the first loop
    // and must be 0 again for --version, so options_parse has to clear what an earlier line set.
    AppOptions o;
    std::string error;
    ASSERT_EQ(options_parse("--frames 2 other", &o, &error), 1) << error;
    EXPECT_EQ(o.help, 0);
    // Help wins over anything else on the line, good or bad.
    for (const char* line : {"--help", "-h", "--frames nine -h", "--bogus --help", "--version --help"}) {
        ASSERT_EQ(options_parse(line, &o, &error), 1) << line;
        EXPECT_EQ(o.help, 1) << line;
    }
    // So does --version, but for --help.
    for (const char* line : {"--version", "--frames 1 --frames 2 --version"}) {
        ASSERT_EQ(options_parse(line, &o, &error), 1) << line;
        EXPECT_EQ(o.version, 1) << line;
        EXPECT_EQ(o.help, 0) << line;
    }
}

// --press holds each key in the snapshot of its frames only: a letter by its capital's
// code, names in any case.
TEST(Options, PressHoldsKeysInTheirFramesOnly) {
    AppOptions o;
    std::string error;
    // Entries need not come in frame order, a range includes both its ends, and two entries may
    // share a frame: 7 holds both T, from 5-7, and the digit 9.
    ASSERT_EQ(options_parse("--press 3:down,5-7:t,2:Escape,7:9 --frames 9", &o, &error), 1) << error;
    EXPECT_TRUE(o.program_args.empty());
    const struct {
        int key;
        std::vector<uint32_t> frames;
    } held[] = {{VK_DOWN, {3}}, {'T', {5, 6, 7}}, {VK_ESCAPE, {2}}, {'9', {7}}};
    for (uint32_t frame = 1; frame <= 9; ++frame) {
        // Clears the keyboard before each frame, so a key found held below was pressed for this
        // frame and is not left over from the one before.
        std::memset(&input_state().keyboard, 0, sizeof(KeyboardState));
        options_press_keys(o, frame);
        for (const auto& h : held) {
            const bool due = std::find(h.frames.begin(), h.frames.end(), frame) != h.frames.end();
            EXPECT_EQ(key_held(h.key), due ? 1 : 0) << "key " << h.key << " in frame " << frame;
        }
    }
}

TEST(Options, ScreenshotIsDueInListedFramesOnly) {
    AppOptions o;
    std::string error;
    // The folder is there only because --screenshot-at is refused without it; nothing is saved
    // here.
    ASSERT_EQ(options_parse("--screenshot-at 2,4 --screenshot-dir d", &o, &error), 1);
    EXPECT_EQ(options_screenshot_due(o, 1), 0);
    EXPECT_EQ(options_screenshot_due(o, 2), 1);
    EXPECT_EQ(options_screenshot_due(o, 4), 1);
    EXPECT_EQ(options_screenshot_due(o, 5), 0);
}

}  // namespace
