// The showcase's own arguments: --picture and --material become requests for the user's
// images, with paths made absolute against the folder the program was started in, each
// value after its option or after '='; anything else, and an option given twice, is
// refused with a message.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/user_images.h"
#include "platform/win32/win32.h"
#include "scenes/showcase_program.h"

namespace {

std::string take(int32_t kind) {
    char path[USER_IMAGE_PATH_SIZE];
    return user_image_take(kind, path, sizeof path) ? path : "";
}

int parse(const std::vector<const char*>& args, std::string* error) {
    return showcase_args(static_cast<int32_t>(args.size()), args.data(), error);
}

TEST(ShowcaseArgs, PicturesAndMaterialsAreAskedForWithAbsolutePaths) {
    char cwd[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    std::string error;
    ASSERT_EQ(parse({"--picture", "my pic.png", "--material", "/abs/m.bmp"}, &error), 1) << error;
    EXPECT_EQ(take(USER_PICTURE), std::string(cwd) + "\\my pic.png");
    EXPECT_EQ(take(USER_MATERIAL), "/abs/m.bmp");
    // The value may follow after '=', and may hold one itself.
    ASSERT_EQ(parse({"--material=/abs/a=b.png", "--picture=p.jpg"}, &error), 1) << error;
    EXPECT_EQ(take(USER_MATERIAL), "/abs/a=b.png");
    EXPECT_EQ(take(USER_PICTURE), std::string(cwd) + "\\p.jpg");
    ASSERT_EQ(parse({}, &error), 1);
    EXPECT_EQ(take(USER_PICTURE), "");
}

TEST(ShowcaseArgs, OtherArgumentsAreRefusedWithAMessage) {
    struct Bad {
        std::vector<const char*> args;
        const char* message_part;
    };
    const std::string long_path(300, 'p');
    const Bad cases[] = {
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"frames", "3"}, "unknown option 'frames'"},
        {{"--picture"}, "--picture needs a value"},
        {{"--material", ""}, "--material takes a path"},
        {{"--picture", long_path.c_str()}, "--picture takes a path"},
        {{"--picture="}, "--picture takes a path"},
        {{"--pictures=a.png"}, "unknown option '--pictures=a.png'"},
        {{"--picture", "a.png", "--picture=b.png"}, "--picture is given twice"},
        {{"--material=a.png", "--material", "b.png"}, "--material is given twice"},
    };
    for (const Bad& c : cases) {
        std::string error;
        EXPECT_EQ(parse(c.args, &error), 0) << c.message_part;
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    }
    take(USER_PICTURE);
    take(USER_MATERIAL);
}

}  // namespace
