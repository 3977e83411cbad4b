// Screenshots: the next free "vv%06d.bmp" in a directory, an uncompressed 24-bit
// bottom-up BMP of the render target, written by the frame before EndScene.
#pragma once

#include "platform/d3d9/d3d9.h"

void screenshot_request(const char* directory);
void screenshot_write(IDirect3DSurface9* surface, const char* directory);
// The path of the file that the latest shot wrote, or an empty text when it wrote none.
const char* screenshot_written();
