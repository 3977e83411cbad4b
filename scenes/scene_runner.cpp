#include "scenes/scene_runner.h"

void scene_runner_init() {}
void scene_runner_step() {}
void scene_runner_extra() {}
void scene_runner_shutdown() {}
void launcher_init(uint8_t*, int32_t) {}
int32_t launcher_update(uint8_t*, int32_t) { return 0; }
void launcher_exit(uint8_t*, int32_t) {}
void launcher_extra(uint8_t*, int32_t) {}
