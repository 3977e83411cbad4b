// Test switches of the software device. Nothing changes while they are unused.
#pragma once

#include "platform/d3d9/d3d9.h"

// Turns the fast paths (rectangles, triangle pairs, specialised spans) off or back on, so tests can hold
// them to the pixels of the general path.
void d3d9_test_set_fast_paths(bool enabled);

// How many threads draw (1: all on the calling thread; 0: the default, one per processor
// the process may run on, capped by PAKRO_THREADS).
void d3d9_test_set_threads(int threads);
// How many threads draw now.
int d3d9_test_threads();
// Lets every job be shared by all those threads whatever its size, so that tests drawing
// small targets use them (true), or by as many as its size pays for (false, the default).
void d3d9_test_set_every_thread(bool on);

// Lets the fast rows use their AVX2 forms (the default) or keeps them to SSE2; the result
// says whether the processor has AVX2 at all.
bool d3d9_test_set_avx2(bool allowed);

// What served the last primitive drawn: the span row's name ("general" for the general
// span) and the geometry path: "triangle", "pair" (two triangles row by row) or
// "rectangle".
struct D3D9PathUse {
    const char* span;
    const char* geometry;
};
D3D9PathUse d3d9_test_last_path();

// Makes a device lost: TestCooperativeLevel reports D3DERR_DEVICELOST for the next
// lost_checks calls, then D3DERR_DEVICENOTRESET until Reset succeeds. Present, Clear and
// drawing fail until then, and Reset fails until a check has reported
// D3DERR_DEVICENOTRESET.
// False when the device is not one of ours.
bool d3d9_test_lose_device(IDirect3DDevice9* device, int lost_checks);

// A device with no window: it renders into its back buffer like any other and its
// Present succeeds without showing anything. For tests of the rasteriser and of the
// callers that need no window.
IDirect3DDevice9* d3d9_test_create_device(UINT width, UINT height, D3DFORMAT format);
