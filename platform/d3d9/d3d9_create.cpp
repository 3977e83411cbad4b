#include "platform/d3d9/d3d9.h"

IDirect3D9* Direct3DCreate9(UINT) { return nullptr; }
