// The cross-process semaphore between real processes and threads. Children are this test
// program run again with PAKRO_SEMAPHORE_CHILD naming a role; the role runs before any
// test and ends the child. Processes killed inside the lock, before the set-up and at
// random moments must wedge nobody and lose no unit they did not hold; a lock held by what
// may not be taken over (a peer that follows the section's format, a process stopped in
// the lock, a live process with a dead holder's id) must be waited for without spinning,
// timed waits ending at their deadlines.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"
#include "util/shared_semaphore.h"

namespace {

constexpr const char* CHILD_ROLE = "PAKRO_SEMAPHORE_CHILD";

// What the chaos children and the test share, in a file each of them maps: a pause and a
// stop switch, and per thread where it is in its round, so that the test knows at a pause
// which units a killed process may have held.
enum ThreadState { IDLE = 0, WAITING = 1, HOLDING = 2, RELEASING = 3 };
constexpr int CHAOS_SLOTS = 64;
// The chaos tests: processes of several threads contending for two units.
constexpr LONG CHAOS_UNITS = 2;
constexpr int CHAOS_PROCESSES = 4;
constexpr int CHAOS_THREADS = 3;
struct ChaosControl {
    std::atomic<int> pause;
    std::atomic<int> stop;
    std::atomic<int> faults;  // refused releases: a unit appeared from nowhere
    std::atomic<int> state[CHAOS_SLOTS];
    std::atomic<int> parked[CHAOS_SLOTS];
    std::atomic<int> tid[CHAOS_SLOTS];     // the thread's id, for its processor time
    std::atomic<int> rounds[CHAOS_SLOTS];  // waits that returned
    std::atomic<int> taken[CHAOS_SLOTS];   // waits that took a unit
};

ChaosControl* map_control(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(ChaosControl)) != 0) return nullptr;
    void* p = mmap(nullptr, sizeof(ChaosControl), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<ChaosControl*>(p);
}

// A chaos thread: rounds of a wait and a release, its state recorded around each call,
// parked (outside every call) while the test pauses. Every other thread polls (time-out 0),
// which keeps the lock busy; the others block for up to 50 ms.
constexpr DWORD CHAOS_TIMEOUT_MS = 50;

void chaos_rounds(SharedSemaphore* s, ChaosControl* control, int slot) {
    const DWORD timeout_ms = slot % 2 == 0 ? 0 : CHAOS_TIMEOUT_MS;
    control->tid[slot].store(static_cast<int>(gettid()));
    while (control->stop.load() == 0) {
        if (control->pause.load() != 0) {
            control->parked[slot].store(1);
            while (control->pause.load() != 0 && control->stop.load() == 0) usleep(500);
            control->parked[slot].store(0);
            continue;
        }
        control->state[slot].store(WAITING);
        const DWORD result = shared_semaphore_wait(s, timeout_ms);
        ++control->rounds[slot];
        if (result == 0) {
            ++control->taken[slot];
            control->state[slot].store(HOLDING);
            std::this_thread::yield();
            control->state[slot].store(RELEASING);
            if (!shared_semaphore_release(s, 1, nullptr)) ++control->faults;
        }
        control->state[slot].store(IDLE);
    }
}

// Takes the section's lock word as a process inside the lock would.
void take_lock_word(SharedSemaphoreSection* section) {
    while (InterlockedCompareExchange(&section->lock, static_cast<LONG>(getpid()), 0) != 0) Sleep(0);
}

[[noreturn]] void report_and_hang() {
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) pause();
}

// Roles: "create <initial> <maximum> <name>" prints the count it finds and whether a
// release up to the first creator's maximum is allowed; "wait <name>" waits without a
// time-out; "hold <name>" takes the lock word and keeps it; "stress <name> <threads> <rounds>" runs wait/release pairs on several threads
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
        shared_semaphore_close(s);
        code = 0;
    } else if (std::strcmp(role, "wait") == 0) {
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        code = shared_semaphore_wait(s, INFINITE) == 0 ? 0 : 3;
        shared_semaphore_close(s);
    } else if (std::strcmp(role, "hold") == 0) {
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        take_lock_word(s->section);
        report_and_hang();
    } else if (std::strcmp(role, "half-release") == 0) {
        // Dies (when killed) inside a release, after adding its unit and before signalling.
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        if (s == nullptr) std::_Exit(1);
        take_lock_word(s->section);
        s->section->count = s->section->count + 1;
        report_and_hang();
    } else if (std::strcmp(role, "half-create") == 0) {
        // Makes the objects as a create does and dies (when killed) before the set-up,
        // holding the lock when S_LOCKED is 1.
        std::string event = std::string("PWQ_MSECT_EVT_") + arg("S_NAME");
        std::string mapping = std::string("PWQ_MSECT_MMF_") + arg("S_NAME");
        HANDLE e = CreateEventA(nullptr, FALSE, FALSE, event.c_str());
        HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(SharedSemaphoreSection), mapping.c_str());
        auto* section = static_cast<SharedSemaphoreSection*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
        if (e == nullptr || section == nullptr) std::_Exit(1);
        if (std::atoi(arg("S_LOCKED")) == 1) take_lock_word(section);
        report_and_hang();
    } else if (std::strcmp(role, "chaos") == 0) {
        SharedSemaphore* s = shared_semaphore_open(arg("S_NAME"));
        ChaosControl* control = map_control(arg("S_CONTROL"));
        if (s == nullptr || control == nullptr) std::_Exit(1);
        const int first = std::atoi(arg("S_SLOT"));
        std::vector<std::thread> pool;
        for (int t = 0; t < std::atoi(arg("S_THREADS")); ++t) {
            pool.emplace_back(chaos_rounds, s, control, first + t);
        }
        for (std::thread& t : pool) t.join();
        shared_semaphore_close(s);
        code = 0;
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

    // The control the chaos children share, mapped; and the chaos child of process p, whose
    // threads take the slots from p * threads on.
    ChaosControl* chaos_control() const { return map_control(runtime_.file("control").c_str()); }
    std::unique_ptr<test::ChildProcess> chaos_child(int p, int threads) const {
        return std::make_unique<test::ChildProcess>(
            std::vector<std::string>{self_path()},
            child("chaos", {{"S_CONTROL", runtime_.file("control")},
                            {"S_SLOT", std::to_string(p * threads)},
                            {"S_THREADS", std::to_string(threads)}}));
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

// Wake-ups that find nothing to take, every 50 ms: a wait whose time-out started again at
// each of them would outlast them all.
TEST_F(SharedSemaphoreTest, TimedWaitKeepsItsDeadlineThroughEmptyWakeUps) {
    SharedSemaphore* s = shared_semaphore_create(0, 1, name_.c_str());
    ASSERT_NE(s, nullptr);
    std::atomic<bool> done{false};
    DWORD result = 0;
    std::thread waiter([&] {
        result = shared_semaphore_wait(s, 300);
        done = true;
    });
    constexpr int WAKE_UPS = 40;
    int given = 0;
    for (; given < WAKE_UPS && !done; ++given) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent(s->event);
    }
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_LT(given, WAKE_UPS) << "the wait outlasted every wake-up";
    EXPECT_EQ(s->section->waiters, 0);
    shared_semaphore_close(s);
}

// Runs f on a thread and reports whether it ended within the bound; a thread that does not
// end is left behind (it is stuck in the semaphore, which is the failure).
bool ends_within(std::function<void()> f, int bound_ms) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([f, done] {
        f();
        *done = true;
    }).detach();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!*done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return *done;
}

template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 2500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}

// The state letter of /proc/PID/stat ('Z' for an ended process nobody has reaped yet).
char process_state(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// A process killed inside a release, after adding its unit and before signalling the
// waiter: the next locker takes the lock over and passes the unit on. Both when the dead
// holder is gone, and when it has ended but is not yet reaped, so that it can still be
// opened (on Windows, the normal case while any handle to it is open).
class HolderKilled : public SharedSemaphoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HolderKilled, InsideTheLockItWedgesNobody) {
    const bool reaped = GetParam();
    SharedSemaphore* s = shared_semaphore_create(0, 2, name_.c_str());
    ASSERT_NE(s, nullptr);
    auto result = std::make_shared<std::atomic<DWORD>>(99);
    std::thread waiter([s, result] { *result = shared_semaphore_wait(s, INFINITE); });
    ASSERT_TRUE(eventually([&] { return s->section->waiters == 1; }));

    test::ChildProcess holder({self_path()}, child("half-release", {}));
    ASSERT_TRUE(eventually([&] { return s->section->lock == holder.pid() && s->section->count == 1; }));
    holder.kill_with(SIGKILL);
    if (reaped) holder.wait(5000);
    else ASSERT_TRUE(eventually([&] { return process_state(holder.pid()) == 'Z'; }));

    LONG previous = -1;
    ASSERT_TRUE(ends_within([&] { shared_semaphore_release(s, 0, &previous); }, 10000))
        << "the dead holder's lock was never taken over";
    EXPECT_EQ(previous, 1);
    if (!eventually([&] { return result->load() != 99; })) {
        ADD_FAILURE() << "the waiter was never told of the dead holder's unit";
        SetEvent(s->event);
    }
    waiter.join();
    EXPECT_EQ(result->load(), 0u);
    EXPECT_EQ(count_of(s), 0);
    EXPECT_EQ(s->section->waiters, 0);
    EXPECT_EQ(s->section->lock, 0);
    shared_semaphore_close(s);
    holder.wait(5000);
}

INSTANTIATE_TEST_SUITE_P(Holders, HolderKilled, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Reaped" : "NotYetReaped");
                         });

// A creator killed after making the objects and before setting the section up (holding the
// lock or not yet): this process keeps both objects alive, so the joiner finds them as the
// creator left them. A joining create sets the section up with its own count; an open fails.
TEST_F(SharedSemaphoreTest, JoinerOfACreatorKilledBeforeTheSetUpNeverWaitsForEver) {
    struct Case {
        const char* locked;
        bool open;
    } cases[] = {{"1", true}, {"1", false}, {"0", false}};
    for (const Case& c : cases) {
        const std::string name = name_ + (c.open ? "o" : "c") + c.locked;
        test::ProcessOptions options = child("half-create", {{"S_LOCKED", c.locked}});
        options.env["S_NAME"] = name;
        test::ChildProcess creator({self_path()}, options);
        HANDLE mapping = nullptr;
        ASSERT_TRUE(eventually([&] {
            mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("PWQ_MSECT_MMF_" + name).c_str());
            return mapping != nullptr;
        }));
        HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, ("PWQ_MSECT_EVT_" + name).c_str());
        ASSERT_NE(event, nullptr);
        auto* section = static_cast<SharedSemaphoreSection*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(section, nullptr);
        if (c.locked[0] == '1') {
            ASSERT_TRUE(eventually([&] { return section->lock == creator.pid(); }));
        }
        creator.kill_with(SIGKILL);
        creator.wait(5000);

        SharedSemaphore* joined = nullptr;
        DWORD error = 0;
        ASSERT_TRUE(ends_within([&] {
            joined = c.open ? shared_semaphore_open(name.c_str()) : shared_semaphore_create(3, 5, name.c_str());
            error = GetLastError();
        }, 10000)) << "locked " << c.locked << (c.open ? " open" : " create");
        if (c.open) {
            EXPECT_EQ(joined, nullptr);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
            EXPECT_EQ(section->ready, 0);  // opening never sets the section up
        } else {
            ASSERT_NE(joined, nullptr);
            EXPECT_EQ(section->ready, 1);
            EXPECT_EQ(count_of(joined), 3);
            EXPECT_EQ(section->maximum, 5);
            EXPECT_EQ(section->lock, 0);
        }
        shared_semaphore_close(joined);
        UnmapViewOfFile(section);
        CloseHandle(mapping);
        CloseHandle(event);
    }
}

// Processes of several threads contend for two units while the test kills one of them at a
// random moment (every other time the one it sees holding the lock), again and again, and
// starts another in its place. After each kill the
// survivors are parked outside every call: the count must have lost no more units than the
// killed process may have held (its threads between starting a wait and ending a release),
// and at least those it surely held; the test then puts the lost units back. A wedge shows
// as survivors that never park.
TEST_F(SharedSemaphoreTest, ProcessesKilledAtRandomMomentsWedgeNobodyAndLoseOnlyWhatTheyHeld) {
    constexpr int KILLS = 20;
    SharedSemaphore* s = shared_semaphore_create(CHAOS_UNITS, CHAOS_UNITS, name_.c_str());
    ASSERT_NE(s, nullptr);
    ChaosControl* control = chaos_control();
    ASSERT_NE(control, nullptr);
    control->pause = 1;

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<std::unique_ptr<test::ChildProcess>> children(CHAOS_PROCESSES);
    for (int p = 0; p < CHAOS_PROCESSES; ++p) children[p] = chaos_child(p, CHAOS_THREADS);

    int in_lock = 0;
    int lost_total = 0;
    int stale_waiters_bound = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        control->pause = 0;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<>(500, 20000)(random)));
        // Every other kill aims at the process seen holding the lock, if one is seen, and
        // stops it first, so that it often dies still holding it.
        int victim = std::uniform_int_distribution<>(0, CHAOS_PROCESSES - 1)(random);
        for (int look = 0; kill % 2 == 0 && look < 100000; ++look) {
            const LONG holder = s->section->lock;
            auto holding = [&](const auto& c) { return c->pid() == holder; };
            auto found = std::find_if(children.begin(), children.end(), holding);
            if (holder != 0 && found != children.end()) {
                victim = static_cast<int>(found - children.begin());
                children[victim]->kill_with(SIGSTOP);
                break;
            }
        }
        // The survivors stand still while it dies, so that whether it died holding the lock
        // can be seen before one of them takes the lock over.
        for (int p = 0; p < CHAOS_PROCESSES; ++p) {
            if (p != victim) children[p]->kill_with(SIGSTOP);
        }
        children[victim]->kill_with(SIGKILL);
        children[victim]->wait(5000);
        if (s->section->lock == children[victim]->pid()) ++in_lock;
        for (int p = 0; p < CHAOS_PROCESSES; ++p) {
            if (p != victim) children[p]->kill_with(SIGCONT);
        }
        control->pause = 1;

        auto all_parked = [&] {
            for (int slot = 0; slot < CHAOS_PROCESSES * CHAOS_THREADS; ++slot) {
                if (slot / CHAOS_THREADS != victim && control->parked[slot] == 0) return false;
            }
            return true;
        };
        ASSERT_TRUE(ends_within([&] { while (!all_parked()) std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, 15000))
            << "kill " << kill << ": the survivors are wedged";
        int surely = 0;
        int maybe = 0;
        for (int t = 0; t < CHAOS_THREADS; ++t) {
            const int state = control->state[victim * CHAOS_THREADS + t];
            surely += state == HOLDING ? 1 : 0;
            maybe += state != IDLE ? 1 : 0;
            stale_waiters_bound += state == WAITING ? 1 : 0;
            control->state[victim * CHAOS_THREADS + t] = IDLE;
            control->parked[victim * CHAOS_THREADS + t] = 0;
        }
        const LONG lost = CHAOS_UNITS - count_of(s);
        EXPECT_GE(lost, surely) << "kill " << kill;
        EXPECT_LE(lost, maybe) << "kill " << kill;
        EXPECT_LE(s->section->waiters, stale_waiters_bound) << "kill " << kill;
        lost_total += lost;
        EXPECT_EQ(shared_semaphore_release(s, lost, nullptr), 1);
        children[victim] = chaos_child(victim, CHAOS_THREADS);
    }
    control->stop = 1;
    for (auto& c : children) {
        test::ProcessResult r = c->wait(15000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(control->faults, 0) << "a release was refused: a unit came from nowhere";
    EXPECT_EQ(count_of(s), CHAOS_UNITS);
    EXPECT_EQ(s->section->lock, 0);
    std::printf("%d kills, %d seen inside the lock, %d units lost with killed holders\n", KILLS, in_lock,
                lost_total);
    munmap(control, sizeof(ChaosControl));
    shared_semaphore_close(s);
}

// Processor time of this thread in ms.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A lock held by what must never be taken over while it holds: a peer that follows the
// section's format (lock word 1), a live process that the lock word names (as when a killed
// holder's id went to another process), a holder that is stopped. A timed wait returns
// WAIT_TIMEOUT once its time-out has passed and leaves the lock, the count and the waiters
// as they were; a release waits; neither spends more than a fraction of the time on the
// processor. Once the holder lets go (the peer unlocks; the others end and are taken over)
// the release goes through.
TEST_F(SharedSemaphoreTest, LockHeldByWhatMayNotBeTakenOverIsWaitedForWithoutSpinning) {
    enum Holder { FORMAT_PEER, OTHER_PROCESS, STOPPED_HOLDER };
    const char* labels[] = {"format peer", "other process", "stopped holder"};
    constexpr DWORD TIMEOUT_MS = 150;
    for (Holder kind : {FORMAT_PEER, OTHER_PROCESS, STOPPED_HOLDER}) {
        SCOPED_TRACE(labels[kind]);
        const std::string name = name_ + "h" + std::to_string(kind);
        SharedSemaphore* s = shared_semaphore_create(1, 2, name.c_str());
        ASSERT_NE(s, nullptr);
        std::unique_ptr<test::ChildProcess> other;
        LONG holder = 1;
        if (kind == OTHER_PROCESS) {
            other = std::make_unique<test::ChildProcess>(std::vector<std::string>{"/bin/sleep", "60"},
                                                         test::ProcessOptions{});
            holder = other->pid();
        }
        if (kind == STOPPED_HOLDER) {
            test::ProcessOptions options = child("hold", {});
            options.env["S_NAME"] = name;
            other = std::make_unique<test::ChildProcess>(std::vector<std::string>{self_path()}, options);
            holder = other->pid();
            ASSERT_TRUE(eventually([&] { return s->section->lock == holder; }));
            other->kill_with(SIGSTOP);
        } else {
            s->section->lock = holder;
        }

        // Left stuck, the wait fails the test; the semaphore is then left open for it.
        struct Timed {
            DWORD result = 0;
            double cpu_ms = 0, elapsed_ms = 0;
        };
        auto timed = std::make_shared<Timed>();
        ASSERT_TRUE(ends_within([s, timed] {
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = thread_cpu_ms();
            timed->result = shared_semaphore_wait(s, TIMEOUT_MS);
            timed->cpu_ms = thread_cpu_ms() - cpu_start;
            timed->elapsed_ms = ms_since(start);
        }, 10000)) << "the timed wait never ended";
        EXPECT_EQ(timed->result, WAIT_TIMEOUT);
        EXPECT_GE(timed->elapsed_ms, TIMEOUT_MS - 2.0) << "the wait ended before its time-out";
        EXPECT_LT(timed->cpu_ms, timed->elapsed_ms / 4) << "the waiter spun";
        EXPECT_EQ(s->section->lock, holder) << "the lock was taken over";
        EXPECT_EQ(s->section->count, 1);
        EXPECT_EQ(s->section->waiters, 0);

        auto released = std::make_shared<std::atomic<bool>>(false);
        auto release_cpu = std::make_shared<std::atomic<double>>(0);
        const auto release_start = std::chrono::steady_clock::now();
        std::thread releaser([s, released, release_cpu] {
            const double at = thread_cpu_ms();
            shared_semaphore_release(s, 1, nullptr);
            *release_cpu = thread_cpu_ms() - at;
            *released = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(TIMEOUT_MS));
        EXPECT_FALSE(*released) << "a release went through a held lock";
        if (kind == FORMAT_PEER) {
            WriteRelease(&s->section->lock, 0);
        } else {
            other->kill_with(SIGKILL);
            other->wait(5000);
        }
        if (!eventually([&] { return released->load(); })) {
            ADD_FAILURE() << "the release never got the lock";
            s->section->lock = 0;
        }
        releaser.join();
        EXPECT_LT(*release_cpu, ms_since(release_start) / 4) << "the releaser spun";
        EXPECT_EQ(count_of(s), 2);
        EXPECT_EQ(s->section->lock, 0);
        shared_semaphore_close(s);
    }
}

// Processor time of a thread of another process in ms, from its clock ticks.
double task_cpu_ms(int pid, int tid) {
    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos) return -1;
    // Fields from the state on (the third): utime and stime are the 14th and 15th.
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(stat.c_str() + after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                    &utime, &stime) != 2) {
        return -1;
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether every thread of a process is stopped by a signal.
bool all_threads_stopped(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = test::read_file(task.path().string() + "/stat");
        const size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos || stat.compare(after_name, 4, ") T ") != 0) return false;
    }
    return !error;
}

// Processes of several threads contend for two units while the test stops the process it
// sees holding the lock, again and again, for STOP_MS each time, and then lets it go on.
// While it is stopped its lock is never taken over, no unit is taken, every thread that is
// not stuck in a release (which waits for the lock as long as it takes) keeps ending its
// timed waits, and the threads that wait with a time-out and those stuck in a release use
// the processor for no more than a quarter of the stop. (Half the threads poll with a
// time-out of 0 in a tight loop: their processor time is their own choice.) Afterwards
// every unit is back and no waiter is left counted, the count-outs that the timed-out
// waiters owed included.
TEST_F(SharedSemaphoreTest, HoldersStoppedInsideTheLockMakeNobodySpin) {
    constexpr int STOPS = 8;
    constexpr int STOP_MS = 200;
    SharedSemaphore* s = shared_semaphore_create(CHAOS_UNITS, CHAOS_UNITS, name_.c_str());
    ASSERT_NE(s, nullptr);
    ChaosControl* control = chaos_control();
    ASSERT_NE(control, nullptr);
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int p = 0; p < CHAOS_PROCESSES; ++p) children.push_back(chaos_child(p, CHAOS_THREADS));
    struct Slot {
        int rounds, taken, state;
        double cpu_ms;
    };
    auto snapshot = [&](int slot) {
        return Slot{control->rounds[slot], control->taken[slot], control->state[slot],
                    task_cpu_ms(children[slot / CHAOS_THREADS]->pid(), control->tid[slot])};
    };
    int timed_waits = 0, polls = 0, stuck_releases = 0;
    double cpu_max = 0, cpu_total = 0;
    int cpu_threads = 0;
    for (int stop = 0; stop < STOPS; ++stop) {
        // A stop takes effect after kill returns: the holder counts once every thread of it
        // is seen stopped with the lock still its own.
        int victim = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (victim < 0 && std::chrono::steady_clock::now() < deadline) {
            const LONG holder = s->section->lock;
            for (int p = 0; p < CHAOS_PROCESSES && holder != 0; ++p) {
                if (children[p]->pid() != holder) continue;
                children[p]->kill_with(SIGSTOP);
                if (eventually([&] { return all_threads_stopped(holder); }) && s->section->lock == holder) victim = p;
                else children[p]->kill_with(SIGCONT);
            }
        }
        ASSERT_GE(victim, 0) << "stop " << stop << ": no holder seen in 10 s";
        std::vector<Slot> before;
        for (int slot = 0; slot < CHAOS_PROCESSES * CHAOS_THREADS; ++slot) before.push_back(snapshot(slot));
        std::this_thread::sleep_for(std::chrono::milliseconds(STOP_MS));
        EXPECT_EQ(s->section->lock, children[victim]->pid()) << "stop " << stop << ": the lock was taken over";
        for (int slot = 0; slot < CHAOS_PROCESSES * CHAOS_THREADS; ++slot) {
            if (slot / CHAOS_THREADS == victim) continue;
            const Slot after = snapshot(slot);
            EXPECT_EQ(after.taken, before[slot].taken) << "stop " << stop << ", slot " << slot;
            const bool stuck_in_release = after.state == RELEASING;
            if (stuck_in_release) {
                ++stuck_releases;
            } else {
                EXPECT_GT(after.rounds, before[slot].rounds) << "stop " << stop << ", slot " << slot << ": a timed wait did not end";
            }
            (slot % 2 == 1 ? timed_waits : polls) += after.rounds - before[slot].rounds;
            if (slot % 2 == 1 || stuck_in_release) {
                const double cpu = after.cpu_ms - before[slot].cpu_ms;
                EXPECT_LE(cpu, STOP_MS / 4.0) << "stop " << stop << ", slot " << slot << " spun";
                cpu_max = std::max(cpu_max, cpu);
                cpu_total += cpu;
                ++cpu_threads;
            }
        }
        children[victim]->kill_with(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    control->stop = 1;
    for (auto& c : children) {
        test::ProcessResult r = c->wait(15000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(control->faults, 0);
    EXPECT_EQ(count_of(s), CHAOS_UNITS);
    EXPECT_EQ(s->section->waiters, 0) << "timed-out waiters were left counted";
    EXPECT_EQ(s->section->lock, 0);
    std::printf("%d stops of %d ms: %d waits of %u ms and %d polls ended, all timed out; %d releases waited; "
                "processor time of the waiters and releasers %.1f ms a stop at most, %.2f ms on average (%.2f %%)\n",
                STOPS, STOP_MS, timed_waits, CHAOS_TIMEOUT_MS, polls, stuck_releases, cpu_max, cpu_threads > 0 ? cpu_total / cpu_threads : 0.0,
                cpu_threads > 0 ? 100.0 * cpu_total / cpu_threads / STOP_MS : 0.0);
    munmap(control, sizeof(ChaosControl));
    shared_semaphore_close(s);
}

}  // namespace
