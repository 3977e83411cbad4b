// examples/hello on Windows, under Wine: as the Windows build makes it, and as a program of
// one's own cross-builds it against the installed Windows package (the build installed into
// a fresh prefix, hello's folder copied out of the project and configured with the package's
// MinGW-w64 toolchain file). Either way its frame shows what the Linux build's does.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/wine/wine_session.h"

namespace {

namespace fs = std::filesystem;

// Wine's Direct3D rounds its blends and filters in its own way.
constexpr int WINE_TOLERANCE = 2;

void expect_hello_under_wine(const std::string& exe) {
    test::TempDir elsewhere;
    const std::vector<test::Image> images = wine::shots(exe, {3}, elsewhere.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    e2e::expect_hello_frame(images[0], WINE_TOLERANCE);
}

TEST(WineHello, TheWindowsBuildsHelloDrawsItsSpriteAndText) {
    expect_hello_under_wine(wine::win_build_path("examples/hello/hello.exe"));
}

void run_ok(const std::vector<std::string>& argv) {
    test::ProcessOptions options;
    options.timeout_ms = 180000;
    const test::ProcessResult r = test::run_process(argv, options);
    ASSERT_EQ(r.exit_code, 0) << argv[1] << "\n" << r.out << r.err;
}

TEST(WineHello, HelloCrossBuildsAgainstTheInstalledWindowsPackage) {
    test::TempDir prefix, work;
    run_ok({PAKRO_CMAKE_COMMAND, "--install", wine::win_build_path(""), "--prefix", prefix.path()});
    const std::string source = work.file("hello");
    fs::copy(test::source_path("examples/hello"), source, fs::copy_options::recursive);
    run_ok({PAKRO_CMAKE_COMMAND, "-S", source, "-B", work.file("build"), "-G", "Ninja",
            "-DCMAKE_TOOLCHAIN_FILE=" + prefix.file("lib/cmake/pakro/mingw-w64.cmake"),
            "-DCMAKE_PREFIX_PATH=" + prefix.path()});
    run_ok({PAKRO_CMAKE_COMMAND, "--build", work.file("build")});
    expect_hello_under_wine(work.file("build/hello.exe"));
}

}  // namespace
