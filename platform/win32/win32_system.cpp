// System queries: the memory figures, from /proc/meminfo (sysinfo when it cannot be read).
// Available physical memory is what the kernel reports as available to new work
// (MemAvailable), not merely free pages. Figures are full-width bytes; the 32-bit world's
// saturation is left to callers that need it. The virtual figures describe this process's
// user address space (47 bits, or the address-space limit when one is set).
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"

struct MemoryFigures {
    uint64_t total, available, swap_total, swap_free;
};

static bool read_meminfo(MemoryFigures* figures) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return false;
    char key[64];
    unsigned long long kib = 0;
    int found = 0;
    while (std::fscanf(f, "%63s %llu kB", key, &kib) == 2) {
        uint64_t bytes = static_cast<uint64_t>(kib) * 1024;
        if (std::strcmp(key, "MemTotal:") == 0) figures->total = bytes, found |= 1;
        if (std::strcmp(key, "MemAvailable:") == 0) figures->available = bytes, found |= 2;
        if (std::strcmp(key, "SwapTotal:") == 0) figures->swap_total = bytes, found |= 4;
        if (std::strcmp(key, "SwapFree:") == 0) figures->swap_free = bytes, found |= 8;
    }
    std::fclose(f);
    return found == 15;
}

static void read_sysinfo(MemoryFigures* figures) {
    struct sysinfo info = {};
    sysinfo(&info);
    const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    figures->total = info.totalram * unit;
    figures->available = (info.freeram + info.bufferram) * unit;
    figures->swap_total = info.totalswap * unit;
    figures->swap_free = info.freeswap * unit;
}

static uint64_t process_virtual_bytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    MemoryFigures m = {};
    if (!read_meminfo(&m)) read_sysinfo(&m);
    if (m.available > m.total) m.available = m.total;
    uint64_t address_space = uint64_t(1) << 47;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < address_space) {
        address_space = limit.rlim_cur;
    }
    const uint64_t used_virtual = process_virtual_bytes();

    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = m.total != 0 ? static_cast<DWORD>((m.total - m.available) * 100 / m.total) : 0;
    status->dwTotalPhys = m.total;
    status->dwAvailPhys = m.available;
    status->dwTotalPageFile = m.total + m.swap_total;
    status->dwAvailPageFile = m.available + m.swap_free;
    status->dwTotalVirtual = address_space;
    status->dwAvailVirtual = used_virtual < address_space ? address_space - used_virtual : 0;
}
