// The example programs run as a user runs them: the real executables of build/examples/,
// headless on SDL's dummy driver, started from a folder of the test's own whose KESTOR.TXT
// makes a small window, driven by the automation options (--frames, --press,
// --screenshot-at), their screenshots read back; and the pixel counts the tests make.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace examples {

inline constexpr int WIDTH = 320;  // the window the tests' KESTOR.TXT asks for by default
inline constexpr int HEIGHT = 240;

// build/examples/NAME/NAME.
std::string example_path(const std::string& name);

// A folder to start a program from, holding a KESTOR.TXT of width x height.
class StartFolder : public test::TempDir {
public:
    explicit StartFolder(int width = WIDTH, int height = HEIGHT);
};

// Runs the example from a StartFolder with the frame limiter off until the last listed
// frame, a screenshot of each listed frame and any further arguments (e2e::run_with_shots).
std::vector<test::Image> run_example(const std::string& name, const std::vector<int>& shot_frames,
                                     const std::vector<std::string>& more_args = {}, int width = WIDTH,
                                     int height = HEIGHT);

// Pixels of the rectangle [x0, x1) x [y0, y1) that the test takes.
int count_pixels(const test::Image& image, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& take);
int count_pixels(const test::Image& image, const std::function<bool(uint32_t)>& take);
// Each channel of an 0xRRGGBB colour within tolerance of the other's.
bool near_color(uint32_t pixel, uint32_t color, int tolerance);

// What examples/sprites shows in a frame of 640 x 480 with the 2048 sprites it starts
// with: sparks of its three layers, the nearer blended over the farther where they cross;
// both crops' icons; the panel over the top 24 rows, with its text and no spark. tolerance
// is per channel, for devices that round otherwise.
void expect_sprites_frame(const test::Image& image, int tolerance);

}  // namespace examples
