// Runs of the example programs and the pixel counts their tests make.
#include "tests/examples/example_run.h"

#include "tests/e2e/e2e_support.h"

namespace examples {

std::string example_path(const std::string& name) { return test::binary_path("examples/" + name + "/" + name); }

StartFolder::StartFolder(int width, int height) {
    test::write_file(file("KESTOR.TXT"), "WIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\n");
}

std::vector<test::Image> run_example(const std::string& name, const std::vector<int>& shot_frames,
                                     const std::vector<std::string>& more_args, int width, int height) {
    StartFolder start(width, height);
    std::vector<e2e::Shot> shots;
    for (int frame : shot_frames) shots.push_back({frame, ""});
    return e2e::run_with_shots(example_path(name), shots, start.path(), more_args);
}

int count_pixels(const test::Image& image, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& take) {
    int n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < image.height; ++y) {
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < image.width; ++x) n += take(image.at(x, y) & 0xFFFFFF);
    }
    return n;
}

int count_pixels(const test::Image& image, const std::function<bool(uint32_t)>& take) {
    return count_pixels(image, 0, 0, image.width, image.height, take);
}

bool near_color(uint32_t pixel, uint32_t color, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((color >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

}  // namespace examples
