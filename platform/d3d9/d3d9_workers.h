// The device's worker threads: the screen tiles of a batch, and its setup, are shared out
// between them; each part of a job touches its own pixels and records, so the result is
// that of one thread. Not for use outside platform/d3d9.
#pragma once

#include <cstdint>

// Runs job(context, part) for every part in [0, parts) on the calling thread and at most
// threads - 1 workers, and returns when all parts are done. Parts are started in
// increasing order.
void workers_run(int parts, int threads, void (*job)(void* context, int part), void* context);

// Called from a part of the running job: lets up to threads threads share what is left of
// it (never fewer than it has).
void workers_widen(int threads);

// The threads a job pays for that touches this many pixels, all told (at least 1).
int workers_for_pixels(int64_t pixels);

// How many threads share the work, the caller included (1: everything on the caller).
int workers_count();
// Sets that count (0 restores the default: one thread per processor the process may run
// on, capped by the environment variable PAKRO_THREADS when it holds a positive number).
void workers_set_count(int threads);
