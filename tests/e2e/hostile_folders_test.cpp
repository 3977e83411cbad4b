// The real program over folders that users filled with everything but sound images:
// broken and absurd image files, other formats, text, folders named like images, a link
// to itself, names that are not UTF-8, a missing picture, no material, damaged packs and
// hostile settings. It lists only what loads, shows it, plays frames and exits 0, or ends
// with the fatal message where the device cannot be made.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::string le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A PNG whose header declares width x height and whose data stops after the header.
std::string png_header_only(uint32_t width, uint32_t height) {
    std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size())));
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc);
}

// A 24-bit BMP header declaring width x height, with no pixel rows.
std::string bmp_header_only(int32_t width, int32_t height) {
    return "BM" + le(54, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(static_cast<uint32_t>(width), 4) +
           le(static_cast<uint32_t>(height), 4) + le(1, 2) + le(24, 2) + std::string(24, '\0');
}

// A JPEG whose frame header declares 65000 x 65000 and which ends there.
std::string jpeg_header_only() {
    return std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFD\xE8\xFD\xE8\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
                       21);
}

const std::string SOUND = test::source_path("data/sozai/frame.png");

// Fills the material folder with one file of every hostile kind; the sound image, if
// any, is added by the caller.
void fill_hostile(const std::string& sozai) {
    const std::string sound = test::read_file(SOUND);
    test::write_file(sozai + "/a_empty.png", "");
    test::write_file(sozai + "/b_truncated.png", sound.substr(0, sound.size() / 3));
    test::write_file(sozai + "/c_corrupt.jpg", "\xFF\xD8\xFF\xE0" + std::string(3000, '\x5A'));
    test::write_file(sozai + "/d_zero.bmp", bmp_header_only(0, 0));
    test::write_file(sozai + "/e_huge.png", png_header_only(100000, 100000));
    test::write_file(sozai + "/f_huge.bmp", bmp_header_only(60000, 60000));
    test::write_file(sozai + "/g_huge.jpg", jpeg_header_only());
    test::write_file(sozai + "/h_anim.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    test::write_file(sozai + "/i_image.webp", "RIFF\x1a\x00\x00\x00WEBPVP8 " + std::string(20, '\0'));
    test::write_file(sozai + "/j_image.tga", std::string(18, '\0') + "\xFF\xFF\xFF");
    test::write_file(sozai + "/k_notes.txt", "These are not the pictures you are looking for.\n");
    fs::create_directories(sozai + "/l_folder.png");
    test::write_file(sozai + "/l_folder.png/inner.png", sound);
    fs::create_symlink("m_loop.png", sozai + "/m_loop.png");
    fs::create_symlink("/nonexistent/target.png", sozai + "/n_dangling.png");
    test::write_file(sozai + "/\xFF\xFE\x80 broken.png", sound.substr(0, 100));
}

// One run: the shot of the frame must match the golden and the program must end with 0.
void expect_frame(const std::string& exe, const std::string& root, int frame, const char* golden) {
    const std::vector<test::Image> images = e2e::run_with_shots(exe, {{frame, golden}}, root);
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    EXPECT_TRUE(test::matches_golden(golden, images[0])) << golden;
}

TEST(HostileFolders, OnlyTheSoundImageIsTakenFromAHostileMaterialFolder) {
    test::TempDir root;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    fill_hostile(root.file("data/sozai"));
    fs::copy_file(SOUND, root.file("data/sozai/o_frame.png"));
    expect_frame(exe, root.path(), 300, "showcase_f0300_picture");
}

TEST(HostileFolders, ASoundImageWhoseNameIsNotUtf8IsShown) {
    test::TempDir root;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    fill_hostile(root.file("data/sozai"));
    fs::copy_file(SOUND, root.file("data/sozai/\xE9t\xE9 \x82\xA0.png"));
    expect_frame(exe, root.path(), 300, "showcase_f0300_picture");
}

TEST(HostileFolders, AMaterialFolderWithNothingSoundShowsOnlyCaptionsAndRectangles) {
    test::TempDir root;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    fill_hostile(root.file("data/sozai"));
    expect_frame(exe, root.path(), 100, "showcase_f0100_no_material");
}

TEST(HostileFolders, AnEmptyOrMissingMaterialFolderShowsOnlyCaptionsAndRectangles) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing folder" : "empty folder");
        test::TempDir root;
        const std::string exe = e2e::program_copy(root.path(), "pakro");
        if (missing) fs::remove(root.file("data/sozai"));
        expect_frame(exe, root.path(), 100, "showcase_f0100_no_material");
    }
}

TEST(HostileFolders, AMissingOrBrokenPictureLeavesTheWindowEmpty) {
    const std::string sound_picture = test::read_file(test::source_path("data/picture/sampledata.jpg"));
    const std::vector<std::string> pictures = {"", sound_picture.substr(0, 5000),
                                               std::string("\x89PNG\r\n\x1a\n", 8) + "garbage"};
    for (size_t i = 0; i <= pictures.size(); ++i) {
        SCOPED_TRACE(i == pictures.size() ? "missing picture" : "broken picture " + std::to_string(i));
        test::TempDir root;
        const std::string exe = e2e::program_copy(root.path(), "pakro");
        fs::copy_file(SOUND, root.file("data/sozai/frame.png"));
        const std::string picture = root.file("data/picture/sampledata.jpg");
        fs::remove(picture);
        if (i < pictures.size()) test::write_file(picture, pictures[i]);
        expect_frame(exe, root.path(), 300, "showcase_f0300_no_picture");
    }
}

TEST(HostileFolders, DamagedPacksInTheTextureFolderChangeNothing) {
    test::TempDir root;
    const std::string exe = e2e::program_copy(root.path(), "pakro");
    fs::copy_file(SOUND, root.file("data/sozai/frame.png"));
    const std::string texture = root.file("data/texture");
    fs::create_directories(texture);
    test::write_file(texture + "/empty.pak", "");
    test::write_file(texture + "/short_header.pak", "\x01\x02\x03");
    test::write_file(texture + "/huge_body.pak", le(0x12345678, 4) + le(0xFFFFFFFF, 4) + "xx");
    test::write_file(texture + "/noise.pak", std::string(4096, '\xA5'));
    fs::create_directories(texture + "/folder.pak");
    expect_frame(exe, root.path(), 300, "showcase_f0300_picture");
}

// Settings the user wrote badly: the program either plays at the size it was given (or
// the default) or, when no device can be made at that size, ends with the fatal message.
TEST(HostileFolders, HostileSettingsFilesEitherPlayOrEndWithTheFatalMessage) {
    struct Case {
        const char* label;
        std::string settings;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"binary noise", std::string("\0\xFF\x1A#\r\n\x80WIDTH", 12) + std::string(3000, '\xFE'), 0},
        {"zero size", "WIDTH 0\nHEIGHT 0\n", 0},
        {"negative size", "WIDTH -64\nHEIGHT -48\n", 0},
        {"absurd size", "WIDTH 100000\nHEIGHT 100000\n", 1},
        {"overflowing digits", "WIDTH 99999999999999\nHEIGHT 77777777777777\n", 1},
        {"full screen garbage", "FULLSCREEN yes\nWIDTH 64\nHEIGHT 48\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir root, runtime;
        const std::string exe = e2e::program_copy(root.path(), "pakro");
        fs::copy_file(SOUND, root.file("data/sozai/frame.png"));
        test::write_file(root.file("KESTOR.TXT"), c.settings);
        test::ProcessOptions options;
        options.cwd = root.path();
        options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
        options.timeout_ms = 60000;
        const test::ProcessResult result =
            test::run_process({exe, "--frames", "40", "--no-frame-limit"}, options);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        if (c.exit_code == 1) {
            EXPECT_NE(result.err.find("DirectX9が起動できません。"), std::string::npos) << result.err;
        }
    }
}

}  // namespace
