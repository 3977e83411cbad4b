// The cross-process semaphore between real processes and threads. Children are this test
// program run again with PAKRO_SEMAPHORE_CHILD naming a role; the role runs before any
// test and ends the child.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"
#include "util/shared_semaphore.h"

namespace {

constexpr const char* CHILD_ROLE = "PAKRO_SEMAPHORE_CHILD";

// Roles: "create <initial> <maximum> <name>" prints the count it finds and whether a
// release up to the first creator's maximum is allowed; "wait <name>" waits without a
// time-out; "stress <name> <threads> <rounds>" runs wait/release pairs on several threads
// (exit 1 when a wait timed out although every unit is returned within a moment).
int run_child_role() {
    const char* role = std::getenv(CHILD_ROLE);
    if (role == nullptr) return 0;
    auto arg = [](const char* key) { return std::getenv(key); };
    int code = 2;
    if (std::strcmp(role, "create") == 0) {
        SharedSemaphore* s = shared_semaphore_create(std::atoi(arg("S_INITIAL")),
                                                     std::atoi(arg("S_MAXIMUM")), arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        LONG previous = -1;
        int grew = shared_semaphore_release(s, 3, &previous);
        std::printf("count=%d grew=%d\n", static_cast<int>(previous), grew);
        code = 0;
    } else if (std::strcmp(role, "wait") == 0) {
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        code = shared_semaphore_wait(s, INFINITE) == 0 ? 0 : 3;
        shared_semaphore_close(s);
    } else if (std::strcmp(role, "stress") == 0) {
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        const int threads = std::atoi(arg("S_THREADS"));
        const int rounds = std::atoi(arg("S_ROUNDS"));
        std::atomic<int> timeouts{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) {
                    if (shared_semaphore_wait(s, 8000) != 0) {
                        ++timeouts;
                        return;
                    }
                    std::this_thread::yield();  // hold the unit a moment so others block
                    if (!shared_semaphore_release(s, 1, nullptr)) ++refused;
                }
            });
        }
        for (std::thread& t : pool) t.join();
        shared_semaphore_close(s);
        code = timeouts.load() != 0 ? 1 : refused.load() != 0 ? 4 : 0;
    }
    std::exit(code);
}

const int g_child_role = run_child_role();

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

LONG count_of(SharedSemaphore* s) {
    LONG previous = -1;
    shared_semaphore_release(s, 0, &previous);
    return previous;
}

class SharedSemaphoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        static int serial = 0;
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(serial++);  // at most 16
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    test::ProcessOptions child(const char* role, std::map<std::string, std::string> env) const {
        test::ProcessOptions options;
        env[CHILD_ROLE] = role;
        env["S_NAME"] = name_;
        env["XDG_RUNTIME_DIR"] = runtime_.path();
        options.env = env;
        options.timeout_ms = 30000;
        return options;
    }

    test::TempDir runtime_;
    std::string name_;
};

TEST_F(SharedSemaphoreTest, CreateRefusesBadArguments) {
    struct Case {
        LONG initial, maximum;
        const char* name;
    } refused[] = {{0, 0, nullptr}, {2, 1, nullptr}, {-1, 1, nullptr}, {0, 1, "seventeen_chars_x"}};
    for (const Case& c : refused) {
        SetLastError(0);
        EXPECT_EQ(shared_semaphore_create(c.initial, c.maximum, c.name), nullptr) << c.initial << " " << c.maximum;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SharedSemaphore* sixteen = shared_semaphore_create(0, 1, "sixteen_chars_xy");
    EXPECT_NE(sixteen, nullptr);
    shared_semaphore_close(sixteen);
    shared_semaphore_close(nullptr);
    EXPECT_EQ(shared_semaphore_open(name_.c_str()), nullptr);
    EXPECT_EQ(shared_semaphore_open(nullptr), nullptr);
    EXPECT_EQ(shared_semaphore_open(std::string(2000, 'n').c_str()), nullptr);
}

TEST_F(SharedSemaphoreTest, WaitReleaseAndRefusedRelease) {
    SharedSemaphore* s = shared_semaphore_create(0, 1, name_.c_str());
    ASSERT_NE(s, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(shared_semaphore_wait(s, 0), WAIT_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(s->section->waiters, 0);  // a waiter that timed out is counted out

    LONG previous = -1;
    EXPECT_EQ(shared_semaphore_release(s, 1, &previous), 1);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(shared_semaphore_release(s, 1, &previous), 0);  // would pass the maximum
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(shared_semaphore_release(s, -1, nullptr), 0);
    EXPECT_EQ(shared_semaphore_release(s, 0x7FFFFFFF, nullptr), 0);
    EXPECT_EQ(count_of(s), 1);
    EXPECT_EQ(shared_semaphore_wait(s, 0), 0u);
    EXPECT_EQ(count_of(s), 0);

    // A release of 0 wakes nobody.
    DWORD result = 0;
    std::thread waiter([&] { result = shared_semaphore_wait(s, 150); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(shared_semaphore_release(s, 0, nullptr), 1);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    shared_semaphore_close(s);
}

TEST_F(SharedSemaphoreTest, UnnamedSemaphoreWakesThreads) {
    SharedSemaphore* s = shared_semaphore_create(0, 10, nullptr);
    ASSERT_NE(s, nullptr);
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] { if (shared_semaphore_wait(s, 5000) == 0) ++taken; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(shared_semaphore_release(s, 3, nullptr), 1);  // one release for three waiters
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(taken.load(), 3);
    EXPECT_EQ(count_of(s), 0);
    EXPECT_EQ(s->section->waiters, 0);
    shared_semaphore_close(s);
}

TEST_F(SharedSemaphoreTest, SecondCreatorSharesTheFirstOnesCount) {
    SharedSemaphore* s = shared_semaphore_create(2, 5, name_.c_str());
    ASSERT_NE(s, nullptr);
    test::ProcessResult r = test::run_process(
        {self_path()}, child("create", {{"S_INITIAL", "0"}, {"S_MAXIMUM", "1"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "count=2 grew=1\n");  // 2 + 3 fits the maximum of 5, not 1
    EXPECT_EQ(count_of(s), 5);
    EXPECT_EQ(s->section->maximum, 5);
    shared_semaphore_close(s);
}

TEST_F(SharedSemaphoreTest, WaiterInAnotherProcessIsReleased) {
    SharedSemaphore* s = shared_semaphore_create(0, 1, name_.c_str());
    ASSERT_NE(s, nullptr);
    test::ChildProcess waiter({self_path()}, child("wait", {}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s->section->waiters == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(s->section->waiters, 1);
    EXPECT_EQ(shared_semaphore_release(s, 1, nullptr), 1);
    EXPECT_EQ(waiter.wait(5000).exit_code, 0);
    EXPECT_EQ(count_of(s), 0);
    EXPECT_EQ(s->section->waiters, 0);
    shared_semaphore_close(s);
}

// Many processes and threads contend for few units: every wait must be served, the count
// must end where it started and no waiter may stay counted.
TEST_F(SharedSemaphoreTest, StressAcrossProcessesLosesNoWakeUp) {
    constexpr LONG UNITS = 2;
    SharedSemaphore* s = shared_semaphore_create(UNITS, UNITS, name_.c_str());
    ASSERT_NE(s, nullptr);
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int p = 0; p < 4; ++p) {
        children.push_back(std::make_unique<test::ChildProcess>(
            std::vector<std::string>{self_path()},
            child("stress", {{"S_THREADS", "3"}, {"S_ROUNDS", "600"}})));
    }
    for (auto& c : children) {
        test::ProcessResult r = c->wait(30000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << "1: a waiter timed out while units were free";
    }
    EXPECT_EQ(count_of(s), UNITS);
    EXPECT_EQ(s->section->waiters, 0);
    EXPECT_EQ(s->section->lock, 0);
    shared_semaphore_close(s);
}

}  // namespace
