// The worker pool: threads started on first use, asleep on a futex between jobs. One
// job at a time (the device is used from one thread); its parts are taken from a shared
// counter, the calling thread taking parts too. A job takes only as many helpers as it
// says it pays for, and may say more once it knows its size: a helper costs a wake-up (a
// system call, tens of microseconds in a virtual machine) and draws slower beside others,
// so a small job is done in less processor time, and as soon, by fewer. The caller wakes
// two helpers and goes to work, and each helper that joins while parts are left wakes two
// more, up to the job's count of wake-ups. A helper joins the job only while it is open
// and has room; the caller closes it once no part is left and waits only for the helpers
// that joined, so a helper woken late neither holds the job up nor runs a part of another
// one. At most MAX_THREADS threads.
#include "platform/d3d9/d3d9_workers.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9_test.h"

namespace {

constexpr int MAX_THREADS = 256;

// The processors this process may run on, capped by PAKRO_THREADS.
int default_count() {
    cpu_set_t set;
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    if (const char* cap = std::getenv("PAKRO_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(cap, &end, 10);
        if (end != cap && *end == '\0' && v > 0) n = static_cast<int>(std::min<long>(n, v));
    }
    return std::clamp(n, 1, MAX_THREADS);
}

constexpr int WAKE_FAN_OUT = 2;
constexpr uint32_t CLOSED = 1u << 31;  // in Pool::state_, over the count of joined helpers
// The pixels a thread draws before one more pays for itself. Threads drawing together
// slow each other (caches and memory are shared: a band of the 800 x 600 frame takes 18 us
// alone, 25 to 30 us beside 14 others), and a helper woken from sleep starts 60 to 250 us
// after its wake-up. So the showcase's 800 x 600 frames (1.4 to 1.9 million pixels of
// primitives) take 2 threads: 0.52 ms a frame instead of 0.30 ms with all 15, and 5 to 6 %
// of a core at 30 frames per second instead of 7 to 8 %. 1920 x 1080 frames (about 4.3
// times the pixels) take 9 to 12 threads: 0.83 to 0.92 ms instead of 0.78 to 0.81 ms, and
// 17 to 19 % of a core instead of 20 to 25 %.
constexpr int64_t PIXELS_PER_THREAD = 640000;

void futex_wait(std::atomic<uint32_t>* word, uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

class Pool {
public:
    ~Pool() { stop(); }

    int count() {
        if (threads_ == 0) threads_ = default_count();
        return threads_;
    }

    void set_count(int threads) {
        stop();
        threads_ = threads <= 0 ? 0 : std::min(threads, MAX_THREADS);
    }

    void set_every_thread(bool on) { every_thread_ = on; }

    void run(int parts, int threads, void (*job)(void*, int), void* context) {
        if (count() == 1 || parts <= 1) {
            for (int i = 0; i < parts; ++i) job(context, i);
            return;
        }
        start(count() - 1);
        job_ = job;
        context_ = context;
        parts_ = parts;
        next_.store(0, std::memory_order_relaxed);
        wakes_.store(0, std::memory_order_relaxed);
        helpers_.store(helpers_for(threads), std::memory_order_relaxed);
        state_.store(0, std::memory_order_release);  // open, nobody joined
        generation_.fetch_add(1, std::memory_order_release);
        wake_more();
        take_parts();
        // Closed: whoever has not joined stays out; wait for those who did to leave.
        for (uint32_t s = state_.fetch_or(CLOSED, std::memory_order_acq_rel) | CLOSED; s != CLOSED;
             s = state_.load(std::memory_order_acquire))
            futex_wait(&state_, s);
    }

    // From a part of the running job: room for more helpers, and wake-ups for them.
    void widen(int threads) {
        if ((state_.load(std::memory_order_acquire) & CLOSED) != 0) return;  // no job shared out
        const int helpers = helpers_for(threads);
        int now = helpers_.load(std::memory_order_relaxed);
        do {
            if (now >= helpers) return;
        } while (!helpers_.compare_exchange_weak(now, helpers, std::memory_order_relaxed));
        generation_.fetch_add(1, std::memory_order_release);  // those turned away look again
        wake_more();
    }

private:
    // The job's helpers for a wish of threads (threads_ is set: the job has begun).
    int helpers_for(int threads) const { return std::min({threads_, parts_, every_thread_ ? threads_ : threads}) - 1; }

    void take_parts() {
        for (int i = next_.fetch_add(1); i < parts_; i = next_.fetch_add(1)) job_(context_, i);
    }

    // Up to WAKE_FAN_OUT wake-ups while the job has fewer than it has room for.
    void wake_more() {
        const int room = helpers_.load(std::memory_order_relaxed);
        int sent = wakes_.load(std::memory_order_relaxed), n = 0;
        do {
            n = std::min(WAKE_FAN_OUT, room - sent);
            if (n <= 0) return;
        } while (!wakes_.compare_exchange_weak(sent, sent + n, std::memory_order_relaxed));
        futex_wake(&generation_, n);
    }

    bool join() {
        uint32_t s = state_.load(std::memory_order_acquire);
        while ((s & CLOSED) == 0 && static_cast<int>(s) < helpers_.load(std::memory_order_relaxed))
            if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) return true;
        return false;
    }

    void leave() {
        if (state_.fetch_sub(1, std::memory_order_acq_rel) == (CLOSED | 1)) futex_wake(&state_, 1);
    }

    // A worker starts with the generation before the job it is started for.
    void start(int helpers) {
        while (static_cast<int>(workers_.size()) < helpers)
            workers_.emplace_back([this, seen = generation_.load()] { loop(seen); });
    }

    void loop(uint32_t seen) {
        for (;;) {
            uint32_t now;
            while ((now = generation_.load(std::memory_order_acquire)) == seen) futex_wait(&generation_, seen);
            seen = now;
            if (quit_.load(std::memory_order_acquire)) return;
            if (!join()) continue;
            if (next_.load(std::memory_order_relaxed) < parts_) wake_more();
            take_parts();
            leave();
        }
    }

    void stop() {
        quit_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_release);
        futex_wake(&generation_, INT_MAX);
        for (std::thread& t : workers_) t.join();
        workers_.clear();
        quit_.store(false, std::memory_order_relaxed);
    }

    int threads_ = 0;
    bool every_thread_ = false;
    std::vector<std::thread> workers_;
    std::atomic<bool> quit_{false};
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint32_t> state_{CLOSED};
    std::atomic<int> helpers_{0};  // how many may join the job
    std::atomic<int> wakes_{0};    // how many wake-ups it has had
    void (*job_)(void*, int) = nullptr;
    void* context_ = nullptr;
    int parts_ = 0;
    std::atomic<int> next_{0};
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

void workers_run(int parts, int threads, void (*job)(void*, int), void* context) {
    pool().run(parts, threads, job, context);
}
void workers_widen(int threads) { pool().widen(threads); }
int workers_for_pixels(int64_t pixels) {
    return static_cast<int>(std::clamp<int64_t>(pixels / PIXELS_PER_THREAD, 1, MAX_THREADS));
}
int workers_count() { return pool().count(); }
void workers_set_count(int threads) { pool().set_count(threads); }
void d3d9_test_set_threads(int threads) { workers_set_count(threads); }
void d3d9_test_set_every_thread(bool on) { pool().set_every_thread(on); }
int d3d9_test_threads() { return workers_count(); }
