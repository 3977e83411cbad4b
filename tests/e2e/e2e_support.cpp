// End-to-end runs of the real program and private copies of it.
#include "tests/e2e/e2e_support.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace e2e {

namespace fs = std::filesystem;

static uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

bool bmp_read(const std::string& path, test::Image* image) {
    const std::string bytes = test::read_file(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const int width = static_cast<int32_t>(le32(bytes, 18));
    const int height = static_cast<int32_t>(le32(bytes, 22));
    const uint32_t offset = le32(bytes, 10);
    if (width <= 0 || height <= 0 || (le32(bytes, 28) & 0xFFFF) != 24) return false;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (bytes.size() < offset + row * height) return false;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const size_t from = offset + row * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t p = from + static_cast<size_t>(x) * 3;
            image->pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 1])) << 8 |
                static_cast<uint8_t>(bytes[p]);
        }
    }
    return true;
}

static std::string shot_name(int index) {
    char name[32];
    std::snprintf(name, sizeof(name), "vv%06d.bmp", index);
    return name;
}

std::vector<test::Image> run_with_shots(const std::string& exe, const std::vector<Shot>& shots,
                                        const std::string& cwd) {
    test::TempDir out, runtime;
    std::string frames;
    for (const Shot& shot : shots) {
        if (!frames.empty()) frames += ',';
        frames += std::to_string(shot.frame);
    }
    test::ProcessOptions options;
    options.cwd = cwd;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    options.timeout_ms = 120000;
    const test::ProcessResult result = test::run_process(
        {exe, "--frames", std::to_string(shots.back().frame), "--screenshot-at", frames,
         "--screenshot-dir", out.path(), "--no-frame-limit"},
        options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<test::Image> images;
    for (size_t i = 0; i < shots.size(); ++i) {
        test::Image image;
        EXPECT_TRUE(bmp_read(out.file(shot_name(static_cast<int>(i))), &image))
            << "no shot of frame " << shots[i].frame;
        images.push_back(image);
    }
    return images;
}

std::string program_copy(const std::string& root, const std::string& exe_rel) {
    fs::create_directories(fs::path(root + "/" + exe_rel).parent_path());
    fs::copy_file(test::exe_path(), root + "/" + exe_rel);
    fs::create_directories(root + "/data/sozai");
    fs::create_directories(root + "/data/picture");
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"), root + "/data/picture/sampledata.jpg");
    return root + "/" + exe_rel;
}

}  // namespace e2e
