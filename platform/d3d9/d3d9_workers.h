// The device's worker threads: large primitives have their spans shaded in parallel,
// each thread on its own rows, so the pixels are those of one thread. Not for use
// outside platform/d3d9.
#pragma once

// Runs job(context, part) for every part in [0, parts) on the workers and the calling
// thread, and returns when all parts are done. Parts must touch disjoint pixels.
void workers_run(int parts, void (*job)(void* context, int part), void* context);

// How many threads share the work, the caller included (1: everything on the caller);
// setting 0 restores the default.
int workers_count();
void workers_set_count(int threads);
