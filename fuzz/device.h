// The real software device for fuzz targets: one hidden window on SDL's dummy video
// driver and one windowed device on it, made on first use and kept for the process.
#pragma once

#include "platform/d3d9/d3d9.h"

IDirect3DDevice9* fuzz_device();
