// End-to-end runs of the real program and private copies of it.
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace e2e {

namespace fs = std::filesystem;

// The index is a shot's place in the order of capture, not its frame: 3 gives vv000003.bmp.
static std::string shot_name(int index) {
    char name[32];
    std::snprintf(name, sizeof(name), "vv%06d.bmp", index);
    return name;
}

// Runs exe once without a display and returns one image per shot, in list order. The list must not
// be empty, and its last frame must be the highest, since that frame sets how long the program
// runs. A bad exit code or an unreadable shot is recorded as a test failure without stopping; an
// image is pushed even then, so result i still belongs to shots[i].
std::vector<test::Image> run_with_shots(const std::string& exe, const std::vector<Shot>& shots,
                                        const std::string& cwd, const std::vector<std::string>& more_args,
                                        std::string* err) {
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
    std::vector<std::string> argv = {exe, "--frames", std::to_string(shots.back().frame), "--screenshot-at", frames,
                                     "--screenshot-dir", out.path(), "--no-frame-limit"};
    argv.insert(argv.end(), more_args.begin(), more_args.end());
    const test::ProcessResult result = test::run_process(argv, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    if (err != nullptr) *err = result.err;
    std::vector<test::Image> images;
    for (size_t i = 0; i < shots.size(); ++i) {
        test::Image image;
        EXPECT_TRUE(test::bmp_read(out.file(shot_name(static_cast<int>(i))), &image))
            << "no shot of frame " << shots[i].frame;
        images.push_back(image);
    }
    return images;
}

// Compares the three low bytes and ignores the top one, alpha. The casts keep each difference
// signed: 0x40 against 0x43 gives -3, which a tolerance of 2 rejects and 3 accepts.
static bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// A wrong size ends this check at once, since the loops below read 800 x 600 pixels; the calling
// test itself goes on.
void expect_hello_frame(const test::Image& image, int tolerance) {
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // The sprite covers x 336-463 and y 186-313; each quarter is even inside (its edges may
    // blend with the next quarter's texels).
    struct Quarter {
        int x0, y0;
        uint32_t color;
    };
    const Quarter quarters[] = {
        {336, 186, 0xFFE04040u}, {400, 186, 0xFF40C060u}, {336, 250, 0xFF4070E0u}, {400, 250, 0xFFF0D040u}};
    for (const Quarter& q : quarters) {
        int wrong = 0;
        // Two pixels are left out on each side, so a quarter starting at x 336 is checked from 338
        // to 397.
        for (int y = q.y0 + 2; y < q.y0 + 62; ++y) {
            for (int x = q.x0 + 2; x < q.x0 + 62; ++x) wrong += !near(image.at(x, y), q.color, tolerance);
        }
        EXPECT_EQ(wrong, 0) << "quarter at " << q.x0 << "," << q.y0 << " is not " << std::hex << q.color
                            << " (its centre is " << image.at(q.x0 + 32, q.y0 + 32) << ")";
    }
    // The text: bright ink over much of its line, glyph after glyph, and nothing drawn
    // anywhere outside the sprite and the line.
    const int text_x0 = 322, text_x1 = 500, text_y0 = 398, text_y1 = 422;
    // The starting columns make a missing text fail every text check: 800 is beyond 330, and -1 -
    // 800 is far below 120.
    int ink = 0, first_column = 800, last_column = -1, stray = 0;
    for (int x = 0; x < 800; ++x) {
        for (int y = 0; y < 600; ++y) {
            const uint32_t p = image.at(x, y) & 0xFFFFFF;
            // One pixel wider than the sprite on each side, so a blended outer edge does not count
            // as stray.
            const bool in_sprite = x >= 335 && x <= 464 && y >= 185 && y <= 314;
            const bool in_text = x >= text_x0 && x < text_x1 && y >= text_y0 && y < text_y1;
            if (in_text && ((p >> 16) & 0xFF) > 128) {
                ++ink;
                first_column = std::min(first_column, x);
                last_column = std::max(last_column, x);
            }
            // No tolerance here: the background must be exactly black.
            if (!in_sprite && !in_text && p != 0) ++stray;
        }
    }
    // Twelve characters, seven of them full width: about 150 pixels of line.
    EXPECT_GT(ink, 100) << "too little text ink";
    EXPECT_LE(first_column, 330) << "the text starts too far right";
    EXPECT_GT(last_column - first_column, 120) << "the text's line is too short";
    EXPECT_EQ(stray, 0) << "pixels drawn outside the sprite and the text";
}

// The data folders go under root even when exe_rel names a subfolder, and data/sozai stays empty.
// Copying onto an existing file throws, so each copy needs a fresh root.
std::string program_copy(const std::string& root, const std::string& exe_rel) {
    fs::create_directories(fs::path(root + "/" + exe_rel).parent_path());
    fs::copy_file(test::exe_path(), root + "/" + exe_rel);
    fs::create_directories(root + "/data/sozai");
    fs::create_directories(root + "/data/picture");
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"), root + "/data/picture/sampledata.jpg");
    return root + "/" + exe_rel;
}

}  // namespace e2e
