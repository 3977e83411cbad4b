#include "render/screenshot.h"

void screenshot_request(const char*) {}
void screenshot_write(IDirect3DSurface9*, const char*) {}
