// Pending requests for the user's own images. A dropped path too long for a request is
// refused like a file that does not load.
#include "app/user_images.h"

#include <cstdio>
#include <cstring>

#include "app/input.h"
#include "render/notice.h"

// "読み込めませんでした" in Shift-JIS.
#define NOT_LOADED_TEXT "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"

// One slot per kind. The path keeps its old text after a take, so only the pending flag tells
// whether it counts.
struct UserImageRequest {
    int32_t pending;
    char path[USER_IMAGE_PATH_SIZE];
};

static UserImageRequest requests[USER_IMAGE_KINDS];

int user_image_request(int32_t kind, const char* path) {
    const size_t length = std::strlen(path);
    // With a MAX_PATH of 260, 259 characters fit beside the terminator. The test precedes any
    // write, so a refused path leaves an earlier request pending.
    if (kind < 0 || kind >= USER_IMAGE_KINDS || length >= USER_IMAGE_PATH_SIZE) return 0;
    std::memcpy(requests[kind].path, path, length + 1);
    requests[kind].pending = 1;
    return 1;
}

int user_image_take(int32_t kind, char* path, size_t size) {
    if (kind < 0 || kind >= USER_IMAGE_KINDS || !requests[kind].pending) return 0;
    requests[kind].pending = 0;
    // A buffer smaller than USER_IMAGE_PATH_SIZE may receive a shortened path.
    std::snprintf(path, size, "%s", requests[kind].path);
    return 1;
}

void user_image_on_drop(HDROP drop) {
    const int32_t kind = key_down_async(VK_SHIFT) ? USER_MATERIAL : USER_PICTURE;
    // A null buffer asks for the length of file 0's path without its terminator, hence the strict
    // comparison below.
    const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
    char path[USER_IMAGE_PATH_SIZE];
    if (length > 0 && length < sizeof path) {
        DragQueryFileA(drop, 0, path, sizeof path);
        user_image_request(kind, path);
    } else if (length > 0) {
        char message[96];
        std::snprintf(message, sizeof message, "the dropped file's path is longer than %d characters",
                      USER_IMAGE_PATH_SIZE - 1);
        user_image_refused(message);
    }
    // Frees the memory Windows holds for the drop, so every branch above must reach it.
    DragFinish(drop);
}

void user_image_refused(const char* message) {
    std::fprintf(stderr, "pakro: %s\n", message);
    notice_show("%s", NOT_LOADED_TEXT);
}
