// Screenshots: the next free "vv%06d.bmp" in a directory, an uncompressed 24-bit
// bottom-up BMP of the render target, written by the frame before EndScene.
#pragma once

#include "platform/d3d9/d3d9.h"

// Asks for a shot of the next frame drawn, as presented (the text overlay included), into the
// directory; a second request before that frame replaces the directory.
void screenshot_request(const char* directory);
// Writes the shot from a 32-bit render target (the frame calls it, before EndScene): whole
// or not at all, under the first free number from a counter that only grows in the run,
// passing over names that anything takes. Nothing for other formats or a path past 259 bytes.
void screenshot_write(IDirect3DSurface9* surface, const char* directory);
// The path of the file that the latest shot wrote, or an empty text when it wrote none.
const char* screenshot_written();
