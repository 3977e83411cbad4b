// Memory figures from GlobalMemoryStatus, saturated to 32 bits.
#include "util/memory_figures.h"

#include "platform/win32/win32.h"

// A bare cast would keep the low 32 bits and report 5 GiB as 1 GiB.
static uint32_t saturate(SIZE_T bytes) { return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes); }

uint32_t memory_available_physical() {
    MEMORYSTATUS status;
    // The call fills in dwLength too, so status needs no set-up.
    GlobalMemoryStatus(&status);
    return saturate(status.dwAvailPhys);
}

uint32_t memory_total_physical() {
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    return saturate(status.dwTotalPhys);
}
