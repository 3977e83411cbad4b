// examples/pack_view: the sample pack's texture with its two crops outlined and named, a
// pack that pakro-pack writes here stepped through with Down, and a file that is no pack.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/examples/example_run.h"

namespace {

using examples::count_pixels;
using examples::near_color;

constexpr uint32_t OUTLINE = 0x00FFFF;

// The label's yellow: red and green well above blue (the checkerboard and the icons'
// bodies are grey, their glyphs red or green alone).
bool label_ink(uint32_t p) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    return r > 128 && g > 128 && b < r - 48 && b < g - 48;
}

struct Box {
    int x0, y0, x1, y1;  // the outline's pixels, inclusive
};

// The outline pixels' bounding box in columns [from, to).
Box outline_box(const test::Image& image, int from, int to) {
    Box box = {image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = from; x < to; ++x) {
            if ((image.at(x, y) & 0xFFFFFF) != OUTLINE) continue;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        }
    }
    return box;
}

TEST(PackViewExample, ShowsTheSamplePacksTextureWithItsCropsOutlinedAndNamed) {
    const std::vector<test::Image> shots = examples::run_example("pack_view", {2});
    ASSERT_EQ(shots.size(), 1u);
    const test::Image& image = shots[0];
    ASSERT_EQ(image.width, examples::WIDTH);

    // The crops play (u 0 to 0.5) and stop (0.5 to 1) share the texture's middle column.
    const Box all = outline_box(image, 0, image.width);
    ASSERT_GT(all.x1 - all.x0, 100) << "no outlines";
    const int middle = (all.x0 + all.x1) / 2;
    const Box play = outline_box(image, all.x0, middle - 2);
    const Box stop = outline_box(image, middle + 3, all.x1 + 1);
    EXPECT_NEAR(play.x1 - play.x0, stop.x1 - stop.x0, 3) << "two crops of the same size";
    EXPECT_EQ(play.y0, stop.y0);
    EXPECT_EQ(play.y1, stop.y1);

    // Inside each: the texture's own pixels, the play triangle's green on the left, the stop
    // square's red on the right, and the checkerboard where the icons are transparent.
    const auto green = [](uint32_t p) { return near_color(p, 0x33CC4D, 6); };
    const auto red = [](uint32_t p) { return near_color(p, 0xE63333, 6); };
    const auto checker = [](uint32_t p) { return p == 0x505050 || p == 0x707070; };
    EXPECT_GT(count_pixels(image, play.x0, play.y0, middle, play.y1, green), 300);
    EXPECT_EQ(count_pixels(image, play.x0, play.y0, middle, play.y1, red), 0);
    EXPECT_GT(count_pixels(image, middle, stop.y0, stop.x1, stop.y1, red), 300);
    EXPECT_EQ(count_pixels(image, middle, stop.y0, stop.x1, stop.y1, green), 0);
    EXPECT_GT(count_pixels(image, all.x0, all.y0, all.x1, all.y1, checker), 100);

    // Each name in its crop's top-left corner: "play" and "stop", four cells of 8 x 16.
    for (const Box& crop : {play, stop}) {
        EXPECT_GT(count_pixels(image, crop.x0, crop.y0, crop.x0 + 40, crop.y0 + 20, label_ink), 20)
            << "no label at " << crop.x0 << "," << crop.y0;
        EXPECT_EQ(count_pixels(image, crop.x0 + 48, crop.y0 + 24, crop.x1, crop.y1, label_ink), 0)
            << "label ink away from the corner of the crop at " << crop.x0;
    }
}

// An image of one colour, written as a PNG.
void solid_png(const std::string& path, int width, int height, uint32_t argb) {
    test::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, argb);
    ASSERT_TRUE(test::png_write(path, image, true));
}

TEST(PackViewExample, DownStepsThroughThePacksTexturesAndComesRound) {
    test::TempDir work;
    solid_png(work.file("blue.png"), 16, 16, 0xFF2040E0u);
    solid_png(work.file("orange.png"), 32, 16, 0xFFF08020u);
    const std::string pack = work.file("two.pak");
    const test::ProcessResult written = test::run_process(
        {test::binary_path("tools/pakro-pack"), pack, work.file("blue.png"), work.file("orange.png")}, {});
    ASSERT_EQ(written.exit_code, 0) << written.err;

    // Frame 2 the first texture; Down in frame 3 the second; Down in frame 5 the first again.
    const std::vector<test::Image> shots =
        examples::run_example("pack_view", {2, 4, 6}, {pack, "--press", "3:Down,5:Down"});
    ASSERT_EQ(shots.size(), 3u);
    const uint32_t expected[] = {0x2040E0, 0xF08020, 0x2040E0};
    for (size_t i = 0; i < shots.size(); ++i) {
        const test::Image& image = shots[i];
        const uint32_t centre = image.at(image.width / 2, image.height / 2 + 20) & 0xFFFFFF;
        EXPECT_TRUE(near_color(centre, expected[i], 2)) << "shot " << i << ": " << std::hex << centre;
    }
}

TEST(PackViewExample, AFileThatIsNoPackShowsAMessageAlone) {
    test::TempDir work;
    test::write_file(work.file("junk.pak"), std::string(4000, '\x7F'));
    const std::vector<test::Image> shots = examples::run_example("pack_view", {2}, {work.file("junk.pak")});
    ASSERT_EQ(shots.size(), 1u);
    const test::Image& image = shots[0];
    // White text in the top lines, nothing else drawn.
    const auto lit = [](uint32_t p) { return p != 0; };
    EXPECT_GT(count_pixels(image, 0, 0, image.width, 40, lit), 50);
    EXPECT_EQ(count_pixels(image, 0, 40, image.width, image.height, lit), 0);
}

}  // namespace
