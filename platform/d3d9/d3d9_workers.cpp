// The worker pool: threads started on first use, sleeping between jobs. One job at a
// time (the device is used from one thread); its parts are taken from a shared counter,
// the calling thread taking parts too. At most MAX_THREADS threads.
#include "platform/d3d9/d3d9_workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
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

    void run(int parts, void (*job)(void*, int), void* context) {
        int helpers = std::min(count(), parts) - 1;
        if (helpers <= 0) {
            for (int i = 0; i < parts; ++i) job(context, i);
            return;
        }
        start(count() - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            context_ = context;
            parts_ = parts;
            next_.store(0);
            busy_ = static_cast<int>(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        take_parts();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
    }

private:
    void take_parts() {
        for (int i = next_.fetch_add(1); i < parts_; i = next_.fetch_add(1)) job_(context_, i);
    }

    // A new worker waits for the next job: the jobs before it are done and must not run
    // again through it.
    void start(int helpers) {
        while (static_cast<int>(workers_.size()) < helpers)
            workers_.emplace_back([this, seen = generation_] { loop(seen); });
    }

    void loop(unsigned seen) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
            }
            take_parts();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
        quit_ = false;
    }

    int threads_ = 0;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool quit_ = false;
    unsigned generation_ = 0;
    int busy_ = 0;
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

void workers_run(int parts, void (*job)(void*, int), void* context) { pool().run(parts, job, context); }
int workers_count() { return pool().count(); }
void workers_set_count(int threads) { pool().set_count(threads); }
void d3d9_test_set_threads(int threads) { workers_set_count(threads); }
int d3d9_test_threads() { return workers_count(); }
