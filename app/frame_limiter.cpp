#include "app/frame_limiter.h"

FrameLimiter& frame_limiter() { static FrameLimiter instance{}; return instance; }
void frame_limiter_init(uint32_t) {}
void frame_limiter_wait() {}
void frame_limiter_end() {}
void frame_limiter_set_enabled(int) {}
int frame_limiter_enabled() { return 0; }
void frame_rate_get(float*, int*) {}
int frame_rate_target() { return 0; }
void perf_stamp(int64_t*) {}
float perf_percent_since(const int64_t*) { return 0; }
