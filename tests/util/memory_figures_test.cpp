// The 32-bit memory figures against the kernel's own count.
#include <sys/sysinfo.h>

#include <algorithm>

#include "tests/support/support.h"
#include "util/memory_figures.h"

// Multiplies totalram by mem_unit, caps the product at 0xFFFFFFFF and expects that very total; the
// available figure changes constantly, so it is just bounded, above zero and within the total.
TEST(MemoryFigures, MatchTheSystemAndSaturate) {
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    EXPECT_EQ(memory_total_physical(), static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu)));
    uint32_t available = memory_available_physical();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, memory_total_physical());
}
