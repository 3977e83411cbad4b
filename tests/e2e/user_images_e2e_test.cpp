// The user's own picture and material named on the command line, the options' folders
// and --help, run end to end on the real program, headless. Relative paths are given
// from a start-up folder other than the program's, which the program leaves for its own.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::run_with_shots;

// The image tests write flat-colour pictures or a broken file into the start-up folder, run the
// program from there with relative names, and compare sampled pixels with near(), passing the
// input colour through dimmed() where the caption dimmer lies over it. The folder and help tests
// need no pixels of the scene: they start the process directly and check its exit code, output and
// files. Input files must exist before the program is started.
constexpr uint32_t PICTURE_COLOR = 0xFF2080C0u;
constexpr uint32_t MATERIAL_COLOR = 0xFF30A050u;

test::Image flat_image(int width, int height, uint32_t color) {
    test::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, color);
    return image;
}

// A colour under the half-black dimmer of the caption phases.
uint32_t dimmed(uint32_t color) {
    // Alpha is set opaque and each colour byte is scaled by 127/255, with 127 added so that the
    // division rounds to nearest. PICTURE_COLOR's bytes 32, 128 and 192 become 16, 64 and 96,
    // giving 0xFF104060.
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (color >> shift) & 0xFF;
        out |= ((c * 127 + 127) / 255) << shift;
    }
    return out;
}

::testing::AssertionResult near(uint32_t expected, uint32_t actual, int x, int y) {
    // Only red, green and blue are compared, each within one step, so a slightly different
    // rounding in the renderer passes; the top byte is ignored.
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        if (std::abs(e - a) > 1) {
            return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << std::hex
                                                 << expected << ", got " << actual;
        }
    }
    return ::testing::AssertionSuccess();
}

// Pixels of the notice line's orange in the band below the screen's middle.
int notice_pixels(const test::Image& image) {
    int n = 0;
    for (int y = 320; y < 346; ++y) {
        for (int x = 200; x < 600; ++x) {
            const uint32_t p = image.at(x, y);
            // The condition yields 0 or 1 and is added as a count. Demanding low blue leaves out
            // white and grey, whose blue is as high as their red.
            n += ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) > 40 && (p & 0xFF) < 60;
        }
    }
    return n;
}

class UserImages : public ::testing::Test {
protected:
    test::TempDir start;  // the start-up folder
};

TEST_F(UserImages, PictureShowsThroughTheMaterialsWindow) {
    // 64 x 48 has the 4:3 shape of the 800 x 600 screen, and a flat colour stays the same under
    // scaling, so the expected value needs only the dimmer.
    ASSERT_TRUE(test::png_write(start.file("mine.png"), flat_image(64, 48, PICTURE_COLOR), false));
    const std::vector<test::Image> images =
        run_with_shots(test::exe_path(), {{300, ""}}, start.path(), {"--picture", "mine.png"});
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    for (const auto& [x, y] : {std::pair{200, 400}, {600, 200}, {150, 120}, {650, 480}}) {
        EXPECT_TRUE(near(dimmed(PICTURE_COLOR), images[0].at(x, y), x, y));
    }
    // The material around the window is the sample's, as the golden shows it.
    test::Image golden;
    ASSERT_TRUE(test::png_read(test::source_path("tests/data/golden/showcase_f0300_picture.png"), &golden));
    for (const auto& [x, y] : {std::pair{20, 300}, {400, 20}, {780, 580}, {40, 40}}) {
        EXPECT_TRUE(near(golden.at(x, y), images[0].at(x, y), x, y));
    }
}

// A 2:1 material on 800 x 600 is drawn 800 x 400 with bars of 100 pixels above and below.
TEST_F(UserImages, MaterialIsFittedWithItsBars) {
    ASSERT_TRUE(test::png_write(start.file("wide.png"), flat_image(200, 100, MATERIAL_COLOR), true));
    const std::vector<test::Image> images =
        run_with_shots(test::exe_path(), {{300, ""}}, start.path(), {"--material", "wide.png"});
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    // Rows 99 and 100, and 499 and 500, straddle the edges, so a fit off by one row or a blended
    // edge fails. Columns 0 and 799 show that no bars stand at the sides.
    for (int x : {0, 100, 700, 799}) {
        for (int y : {0, 99, 500, 599}) EXPECT_TRUE(near(0xFF000000u, images[0].at(x, y), x, y));
        for (int y : {100, 200, 450, 499}) EXPECT_TRUE(near(dimmed(MATERIAL_COLOR), images[0].at(x, y), x, y));
    }
}

TEST_F(UserImages, FilesThatDoNotLoadChangeNothingAndSaySo) {
    test::write_file(start.file("broken.png"), "not an image at all\n");
    std::string err;
    const std::vector<test::Image> images =
        run_with_shots(test::exe_path(), {{30, ""}, {300, ""}}, start.path(),
                       {"--picture", "broken.png", "--material", "absent.jpg"}, &err);
    ASSERT_EQ(images.size(), 2u);
    // Each named by its full path as this system writes it, made from the start-up folder.
    for (const auto& [file, what] : {std::pair{"broken.png", "picture"}, {"absent.jpg", "material"}}) {
        std::string said = "'";
        said += start.file(file);
        said += "' does not load as an image; the ";
        said += what;
        EXPECT_NE(err.find(said), std::string::npos) << err;
    }
    if (images[0].width == 0 || images[1].width == 0) return;
    EXPECT_GT(notice_pixels(images[0]), 100);  // within its two seconds
    EXPECT_EQ(notice_pixels(images[1]), 0);
    EXPECT_TRUE(test::matches_golden("showcase_f0300_picture", images[1]));
}

test::ProcessResult run_program(const std::vector<std::string>& args, const std::string& cwd) {
    test::TempDir runtime;
    test::ProcessOptions options;
    options.cwd = cwd;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    std::vector<std::string> argv = {test::exe_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run_process(argv, options);
}

TEST_F(UserImages, ScreenshotFolderIsTakenFromTheStartUpFolderAndMade) {
    test::ProcessResult r = run_program({"--frames", "1", "--screenshot-at", "1", "--screenshot-dir", "new/shots"},
                                        start.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    test::Image shot;
    // Neither new nor shots exists beforehand, so finding the file under start shows that both
    // levels were made and that the relative name was resolved from cwd.
    EXPECT_TRUE(test::bmp_read(start.file("new/shots/vv000000.bmp"), &shot));
    EXPECT_EQ(shot.width, 800);
}

TEST_F(UserImages, ScreenshotFolderThatCannotBeMadeOrWrittenEndsWithCode2) {
    test::write_file(start.file("a_file"), "");
    struct Case {
        std::string dir;
        const char* message;
    };
    // A folder cannot be made below a regular file, and /proc exists but takes no new files. Both
    // hold even for root, so the result does not depend on the user.
    const Case cases[] = {
        {"a_file/shots", "cannot be made"},
        {"/proc", "cannot be written"},
    };
    for (const Case& c : cases) {
        test::ProcessResult r =
            run_program({"--frames", "1", "--screenshot-at", "1", "--screenshot-dir", c.dir}, start.path());
        EXPECT_EQ(r.exit_code, 2) << c.dir;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.dir << ": " << r.err;
    }
}

// --help ends before anything starts: without a display the program could not start.
TEST_F(UserImages, HelpPrintsTheUsage) {
    for (const char* flag : {"--help", "-h"}) {
        test::TempDir runtime;
        test::ProcessOptions options;
        options.cwd = start.path();
        options.env = {{"SDL_VIDEODRIVER", "no_such_driver"}, {"XDG_RUNTIME_DIR", runtime.path()}};
        // The value x is no number and comes before the flag, so help must win over an earlier
        // argument that is wrong.
        test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "x", flag}, options);
        EXPECT_EQ(r.exit_code, 0) << flag << ": " << r.err;
        // With a start position of 0, rfind can match only at the beginning, so this tests the
        // prefix.
        EXPECT_EQ(r.out.rfind("usage: pakro", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--picture FILE"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("F12"), std::string::npos) << r.out;
    }
}

}  // namespace
