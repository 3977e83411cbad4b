// The machine's physical memory in bytes, as 32-bit figures: values of 4 GiB and more
// saturate at 0xFFFFFFFF.
#pragma once

#include <cstdint>

// Physical memory free now, and installed in all.
uint32_t memory_available_physical();
uint32_t memory_total_physical();
