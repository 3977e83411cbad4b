// The frame report: a histogram of frame periods and the range of the measured rate, from
// the second measuring window on. A percentile is read as the upper edge of the bin that
// holds it (at most 10 microseconds over), or as the longest period when that is shorter;
// the longest period is kept exactly.
#include "app/frame_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/frame_limiter.h"
#include "app/perf_clock.h"

#define REPORT_BIN_US 10.0
#define REPORT_BINS 20000

struct FrameReport {
    uint32_t frames;
    int64_t previous_start;
    uint32_t periods;
    double longest_us;
    int rates_taken;
    float rate_low;
    float rate_high;
    uint32_t bins[REPORT_BINS];
};

static FrameReport report;

void frame_report_init() { std::memset(&report, 0, sizeof report); }

void frame_report_frame() {
    const uint32_t skipped = static_cast<uint32_t>(frame_rate_target());
    const int64_t start = perf_clock().frame_start;
    const int64_t frequency = perf_frequency();
    ++report.frames;
    if (report.frames > skipped + 1 && frequency > 0 && start > report.previous_start) {
        const double us = static_cast<double>(start - report.previous_start) * 1e6 / static_cast<double>(frequency);
        const double bin = us / REPORT_BIN_US;
        ++report.bins[bin < REPORT_BINS - 1 ? static_cast<int>(bin) : REPORT_BINS - 1];
        ++report.periods;
        if (us > report.longest_us) report.longest_us = us;
    }
    report.previous_start = start;
    const FrameLimiter& limiter = frame_limiter();
    if (limiter.window_frames == 0 && report.frames > skipped) {
        const float rate = limiter.measured_rate;
        if (!report.rates_taken || rate < report.rate_low) report.rate_low = rate;
        if (!report.rates_taken || rate > report.rate_high) report.rate_high = rate;
        report.rates_taken = 1;
    }
}

// The upper edge, in milliseconds, of the bin at which the share of periods at or below it
// first reaches share, at most the longest period; 0 with no periods.
static double percentile_ms(double share) {
    if (report.periods == 0) return 0;
    const double wanted = share * report.periods;
    uint32_t seen = 0;
    int i = 0;
    while (i < REPORT_BINS - 1 && (seen += report.bins[i]) < wanted) ++i;
    return std::min((i + 1) * REPORT_BIN_US, report.longest_us) / 1000.0;
}

std::string frame_report_text() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "frames %u, measured rate %.2f to %.2f fps, frame period median %.2f ms, p99 %.2f ms, "
                  "longest %.2f ms (from frame %d on)\n",
                  report.frames, report.rate_low, report.rate_high, percentile_ms(0.5), percentile_ms(0.99),
                  report.longest_us / 1000.0, frame_rate_target() + 1);
    return text;
}
