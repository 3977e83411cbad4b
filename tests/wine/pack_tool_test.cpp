// pakro-pack.exe under Wine: the Windows build's sample pack is the host's file byte for
// byte, and the Windows tool writes that same pack from the same inputs, lists it as sound,
// and refuses a device as an image.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tests/wine/wine_session.h"

namespace {

TEST(WinePackTool, WritesAndListsTheSamePackAsTheHostTool) {
    const std::string host_pack = test::binary_path("data/texture/sample.pak");
    ASSERT_TRUE(test::file_exists(wine::win_build_path("data/texture/sample.pak")));
    EXPECT_EQ(test::read_file(wine::win_build_path("data/texture/sample.pak")), test::read_file(host_pack));

    test::TempDir dir;
    const std::string tool = wine::win_build_path("tools/pakro-pack.exe");
    test::ProcessResult r = wine::run({tool, wine::windows_path(dir.file("sample.pak")), "--crops",
                                       wine::windows_path(test::source_path("tools/sample_pack/crops.txt")),
                                       wine::windows_path(test::source_path("tools/sample_pack/icons.png"))},
                                      dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("1 texture, 2 crops"), std::string::npos) << r.out;
    EXPECT_EQ(test::read_file(dir.file("sample.pak")), test::read_file(host_pack));

    r = wine::run({tool, "--list", "sample.pak"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("texture 'icons': 64 x 32 PNG image, texture 64 x 32 A8R8G8B8"), std::string::npos)
        << r.out;

    r = wine::run({tool, "out.pak", "NUL"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot read image NUL"), std::string::npos) << r.err;
    EXPECT_FALSE(test::file_exists(dir.file("out.pak")));
}

}  // namespace
