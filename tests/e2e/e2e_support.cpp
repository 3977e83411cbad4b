// End-to-end runs of the real program and private copies of it.
#include "tests/e2e/e2e_support.h"

#include <cstdio>
#include <filesystem>

namespace e2e {

namespace fs = std::filesystem;

// The number is the shot's position in the list, not its loop frame: index 1 gives vv000001.bmp,
// whatever frame it was taken at.
static std::string shot_name(int index) {
    char name[32];
    std::snprintf(name, sizeof(name), "vv%06d.bmp", index);
    return name;
}

// shots must not be empty, since back() sets the frame count, and must rise by frame: files are
// matched to shots by position. Shots at 10 and 300 give "--frames 300" and "--screenshot-at
// 10,300".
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
    // Not an ASSERT, which cannot return from a non-void function; after a bad exit the shots are
    // still read.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    if (err != nullptr) *err = result.err;
    std::vector<test::Image> images;
    for (size_t i = 0; i < shots.size(); ++i) {
        test::Image image;
        EXPECT_TRUE(test::bmp_read(out.file(shot_name(static_cast<int>(i))), &image))
            << "no shot of frame " << shots[i].frame;
        // Pushed even when reading failed, so that images[i] still belongs to shots[i].
        images.push_back(image);
    }
    return images;
}

std::string program_copy(const std::string& root, const std::string& exe_rel) {
    // An exe_rel of "Release/pakro" needs root/Release first. copy_file throws if its target
    // exists, so each root takes one copy.
    fs::create_directories(fs::path(root + "/" + exe_rel).parent_path());
    fs::copy_file(test::exe_path(), root + "/" + exe_rel);
    fs::create_directories(root + "/data/sozai");
    fs::create_directories(root + "/data/picture");
    fs::copy_file(test::source_path("data/picture/sampledata.jpg"), root + "/data/picture/sampledata.jpg");
    return root + "/" + exe_rel;
}

}  // namespace e2e
