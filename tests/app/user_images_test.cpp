// Files dropped on the window become a request for the user's picture: the first file of a
// drop, with a path that fits the request whole; a longer one is refused, and said, never
// cut. A real window on SDL's dummy driver, a real WM_DROPFILES.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/user_images.h"
#include "platform/win32/win32_test.h"
#include "tests/support/support.h"

namespace {

// Drops the files (POSIX paths) on a window and hands the drop to the window procedure's
// part; the picture's request as it then stands, and what went to standard error.
struct DropResult {
    std::string picture;  // empty: none asked for
    std::string err;
};

DropResult drop(const std::vector<std::string>& files) {
    DropResult result;
    HWND window = test::make_window(16, 16);
    EXPECT_NE(window, nullptr);
    EnableWindow(window, TRUE);
    DragAcceptFiles(window, TRUE);
    EXPECT_TRUE(win32_test_drop_files(window, files));
    MSG m{};
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != WM_DROPFILES) {
    }
    EXPECT_EQ(m.message, static_cast<UINT>(WM_DROPFILES));
    if (m.message == WM_DROPFILES) {
        ::testing::internal::CaptureStderr();
        user_image_on_drop(reinterpret_cast<HDROP>(m.wParam));
        result.err = ::testing::internal::GetCapturedStderr();
    }
    char path[USER_IMAGE_PATH_SIZE];
    if (user_image_take(USER_PICTURE, path, sizeof path)) result.picture = path;
    DestroyWindow(window);
    return result;
}

TEST(UserImageDrops, TheFirstFileCountsAndAPathIsTakenWholeOrRefused) {
    // A drop reports paths with '\'; MAX_PATH characters leave no room for the end.
    std::string longest(MAX_PATH - 1, 'p');
    std::string longest_dropped = longest;
    std::string too_long(MAX_PATH, 'p');
    longest[0] = too_long[0] = '/';
    longest_dropped[0] = '\\';
    const std::string refused = "pakro: the dropped file's path is longer than 259 characters\n";
    struct {
        std::vector<std::string> files;
        std::string picture;
        std::string err;
    } cases[] = {
        {{"/d/first.png", "/d/second.png", "/d/third.png"}, "\\d\\first.png", ""},
        {{longest}, longest_dropped, ""},
        {{too_long}, "", refused},
        {{too_long, "/d/short.png"}, "", refused},
    };
    for (const auto& c : cases) {
        const DropResult r = drop(c.files);
        EXPECT_EQ(r.picture, c.picture) << c.files[0].size() << " characters, first of " << c.files.size();
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
