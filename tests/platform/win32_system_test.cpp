// System queries and formatting: GlobalMemoryStatus against the kernel's figures, and
// wsprintfA's results and its 1024-character limit.
#include <sys/sysinfo.h>

#include <cstring>
#include <string>

#include "platform/win32/win32.h"
#include "tests/support/support.h"

// The kernel's totalram is compared exactly because it stays put, while the free amounts change
// from one call to the next and are only held within bounds.
TEST(GlobalMemoryStatus, ReportsTheMachinesMemory) {
    MEMORYSTATUS status = {};
    GlobalMemoryStatus(&status);
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    // sysinfo counts memory in units of mem_unit bytes, so the product is the byte total; the cast
    // widens totalram to SIZE_T before multiplying.
    EXPECT_EQ(status.dwTotalPhys, static_cast<SIZE_T>(info.totalram) * info.mem_unit);
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_GE(status.dwAvailPageFile, status.dwAvailPhys);
    EXPECT_LT(status.dwAvailVirtual, status.dwTotalVirtual);
}

TEST(Wsprintf, FormatsAndStopsAt1024Characters) {
    char out[2048];
    // The result counts characters without the NUL: a 14-character prefix plus "abc" gives 17.
    EXPECT_EQ(wsprintfA(out, "PWQ_MSECT_EVT_%s", "abc"), 17);
    EXPECT_STREQ(out, "PWQ_MSECT_EVT_abc");
    EXPECT_EQ(wsprintfA(out, "%d:%u:%x:%c", -5, 7u, 255u, 'z'), 9);
    EXPECT_STREQ(out, "-5:7:ff:z");
    std::string long_text(1500, 'q');
    // The '#' fill makes a stray write visible: the text takes indexes 0 to 1023, the NUL 1024.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(wsprintfA(out, "%s", long_text.c_str()), 1024);
    EXPECT_EQ(std::string(out), std::string(1024, 'q'));
    EXPECT_EQ(out[1025], '#');  // nothing written past the limit and its NUL
}
