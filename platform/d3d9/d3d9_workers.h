// The device's worker threads: the screen tiles of a batch, and its setup, are shared out
// between them; each part of a job touches its own pixels and records, so the result is
// that of one thread. Not for use outside platform/d3d9.
#pragma once

// Runs job(context, part) for every part in [0, parts) on the workers and the calling
// thread, and returns when all parts are done. Parts are started in increasing order.
void workers_run(int parts, void (*job)(void* context, int part), void* context);

// How many threads share the work, the caller included (1: everything on the caller).
int workers_count();
// Sets that count (0 restores the default: one thread per processor the process may run
// on, capped by the environment variable PAKRO_THREADS when it holds a positive number).
void workers_set_count(int threads);
