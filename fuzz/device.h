// The real software device for fuzz targets: a windowless device of the platform's test
// switches, made on first use and kept for the process.
#pragma once

#include "platform/d3d9/d3d9.h"

IDirect3DDevice9* fuzz_device();
