// The device's worker pool: every part of a job runs once; no more threads take part
// than the job has room for, the calling thread alone when it pays for one; room made
// from inside a part lets helpers join the rest.
#include "platform/d3d9/d3d9_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9_test.h"

namespace {

// Records which thread ran each part. The first part taken makes the room widen_to asks
// for, then waits until a second thread has run a part, so that a job with room for
// helpers cannot end before one joins (or ten seconds have gone: none came).
struct Recorder {
    int widen_to = 0;
    bool wait_for_helper = false;
    std::vector<std::atomic<int>> runs;
    std::atomic<bool> first{true};
    std::mutex mutex;
    std::set<std::thread::id> threads;

    explicit Recorder(int parts) : runs(static_cast<size_t>(parts)) {}

    size_t thread_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }

    static void part(void* context, int index) {
        Recorder& r = *static_cast<Recorder*>(context);
        r.runs[static_cast<size_t>(index)].fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.threads.insert(std::this_thread::get_id());
        }
        if (!r.first.exchange(false)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return;
        }
        if (r.widen_to > 0) workers_widen(r.widen_to);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (r.wait_for_helper && r.thread_count() < 2 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
    }
};

TEST(D3D9Workers, AJobTakesNoMoreThreadsThanItHasRoomFor) {
    constexpr int PARTS = 64, COUNT = 4;
    struct Case {
        int threads;    // the room the job starts with
        int widen_to;   // the room its first part makes (0: none)
        bool every_thread;
        size_t most;    // threads that may take part
    };
    const Case cases[] = {
        {1, 0, false, 1},     {2, 0, false, 2}, {3, 0, false, 3}, {16, 0, false, COUNT},
        {1, 3, false, 3},     {2, 1, false, 2}, {1, 16, false, COUNT},
        {1, 0, true, COUNT},
    };
    d3d9_test_set_threads(COUNT);
    for (const Case& c : cases) {
        d3d9_test_set_every_thread(c.every_thread);
        for (int round = 0; round < 20; ++round) {
            Recorder r(PARTS);
            r.widen_to = c.widen_to;
            r.wait_for_helper = c.most > 1;
            const std::thread::id caller = std::this_thread::get_id();
            workers_run(PARTS, c.threads, Recorder::part, &r);
            int wrong = 0;
            for (const std::atomic<int>& n : r.runs) wrong += n.load() != 1;
            EXPECT_EQ(wrong, 0) << "parts not run once, room " << c.threads << " then " << c.widen_to;
            EXPECT_LE(r.threads.size(), c.most) << "room " << c.threads << " then " << c.widen_to;
            if (c.most == 1) {
                EXPECT_EQ(*r.threads.begin(), caller) << "a helper ran a part of a job with room for one";
            } else {
                ASSERT_GE(r.threads.size(), 2u) << "no helper joined, room " << c.threads << " then " << c.widen_to;
            }
        }
    }
    d3d9_test_set_every_thread(false);
    d3d9_test_set_threads(0);
}

}  // namespace
