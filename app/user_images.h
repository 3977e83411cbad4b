// Pictures and materials of the user's own choosing, named on the command line or
// dropped on the window: one pending request of each kind, which the showcase takes the
// next time it runs. A drop asks for its first file, as the material while Shift is held
// and as the picture otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

#define USER_PICTURE 0
#define USER_MATERIAL 1
#define USER_IMAGE_KINDS 2
#define USER_IMAGE_PATH_SIZE MAX_PATH

// Replaces an earlier request of the kind; a path that does not fit is refused (0).
int user_image_request(int32_t kind, const char* path);
// 1 and the path when a request of the kind is pending; it is then taken.
int user_image_take(int32_t kind, char* path, size_t size);
// The window procedure's part of WM_DROPFILES; finishes the drop.
void user_image_on_drop(HDROP drop);
// Tells the user that an image was not taken: the message on standard error, and
// "読み込めませんでした" on screen for two seconds.
void user_image_refused(const char* message);
