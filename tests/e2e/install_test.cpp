// The installed package as someone writing a program of their own meets it: this build
// tree installed into a fresh prefix with `cmake --install`, then examples/hello copied
// out of the project and built against the prefix alone, once through the CMake package
// and once with a plain compiler line from pakro.pc, and run headless from another folder.
// The installed showcase, started through its link in bin/, reads the data of its folder.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

void run_ok(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
    test::ProcessOptions options;
    options.env = env;
    options.timeout_ms = 180000;
    const test::ProcessResult r = test::run_process(argv, options);
    ASSERT_EQ(r.exit_code, 0) << argv[0] << " " << argv[1] << "\n" << r.out << r.err;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override { run_ok({PAKRO_CMAKE_COMMAND, "--install", PAKRO_BINARY_DIR, "--prefix", prefix.path()}); }
    // hello's folder copied out of the project, as one starts a program of one's own.
    std::string hello_source() {
        fs::copy(test::source_path("examples/hello"), work.file("hello"), fs::copy_options::recursive);
        return work.file("hello");
    }
    test::TempDir prefix, work;
};

TEST_F(Install, LaysOutHeadersLibrariesToolsAndTheShowcasesFolder) {
    for (const char* file : {"include/pakro/sprites/quad_sprite.h", "include/pakro/platform/win32/win32.h",
                             "include/pakro/platform/d3dx9/d3dx9.h", "include/pakro/scenes/scene_runner.h",
                             "lib/libpakro.a", "lib/libpakro_platform.a", "lib/libpakro_main.a",
                             "lib/cmake/pakro/pakroConfig.cmake", "lib/cmake/pakro/pakroConfigVersion.cmake",
                             "lib/cmake/pakro/mingw-w64.cmake", "lib/pkgconfig/pakro.pc", "bin/pakro-pack",
                             "libexec/pakro/data/texture/sample.pak", "libexec/pakro/KESTOR.TXT"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;
    }
    // The framework's headers only: neither the showcase's nor the platform's own.
    for (const char* file : {"include/pakro/scenes/showcase.h", "include/pakro/platform/win32/win32_internal.h"}) {
        EXPECT_FALSE(fs::exists(prefix.file(file))) << file;
    }
    EXPECT_NE(test::read_file(prefix.file("include/pakro/app/version.h")).find("#define PAKRO_VERSION \"1.0.0\""),
              std::string::npos);
    EXPECT_TRUE(fs::is_symlink(prefix.file("bin/pakro")));

    test::TempDir elsewhere;
    const std::vector<test::Image> images =
        e2e::run_with_shots(prefix.file("bin/pakro"), {{10, ""}}, elsewhere.path());
    ASSERT_EQ(images.size(), 1u);
    if (images[0].width == 0) return;
    EXPECT_TRUE(test::matches_golden("showcase_f0010_fade_in", images[0]));
}

TEST_F(Install, HelloBuildsAgainstThePackageWithFindPackage) {
    const std::string source = hello_source();
    const std::string build = work.file("build");
    run_ok({PAKRO_CMAKE_COMMAND, "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix.path(),
            std::string("-DCMAKE_CXX_COMPILER=") + PAKRO_CXX_COMPILER});
    run_ok({PAKRO_CMAKE_COMMAND, "--build", build});
    test::TempDir elsewhere;
    const std::vector<test::Image> images = e2e::run_with_shots(build + "/hello", {{3, ""}}, elsewhere.path());
    ASSERT_EQ(images.size(), 1u);
    e2e::expect_hello_frame(images[0]);
}

TEST_F(Install, HelloBuildsWithAPlainCompilerLineFromPakroPc) {
    const std::string source = hello_source();
    test::ProcessOptions options;
    options.env = {{"PKG_CONFIG_PATH", prefix.file("lib/pkgconfig")}};
    const test::ProcessResult flags = test::run_process({PAKRO_PKG_CONFIG, "--cflags", "--libs", "pakro"}, options);
    ASSERT_EQ(flags.exit_code, 0) << flags.err;
    std::vector<std::string> line = {PAKRO_CXX_COMPILER, "-std=c++20", source + "/hello.cpp", "-o", source + "/hello"};
    std::istringstream words(flags.out);
    for (std::string word; words >> word;) line.push_back(word);
    run_ok(line);
    test::TempDir elsewhere;
    const std::vector<test::Image> images = e2e::run_with_shots(source + "/hello", {{3, ""}}, elsewhere.path());
    ASSERT_EQ(images.size(), 1u);
    e2e::expect_hello_frame(images[0]);
}

}  // namespace
