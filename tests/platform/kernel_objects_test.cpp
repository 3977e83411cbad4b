// Kernel objects between real processes: the single-instance guard on a named mutex, mutex
// ownership, named events and page-file sections, and their per-user files, also against a
// second user (made by the test when it runs as root). Children are this test program run
// again with PAKRO_KERNEL_CHILD naming a role; the role runs before any test and ends the
// child.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "tests/support/support.h"

namespace {

constexpr const char* CHILD_ROLE = "PAKRO_KERNEL_CHILD";
constexpr const char* CHILD_NAME = "PAKRO_KERNEL_NAME";
constexpr int CHILD_OTHER_INSTANCE = 3;

[[noreturn]] void hold_forever() {
    for (;;) pause();
}

// The guard as the program takes it: an existing mutex, or a create that finds one,
// means another instance runs.
int guard_role(const char* name) {
    HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
    if (other != nullptr) return CHILD_OTHER_INSTANCE;
    HANDLE guard = CreateMutexA(nullptr, FALSE, name);
    if (guard == nullptr) return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return CHILD_OTHER_INSTANCE;
    std::printf("held\n");
    std::fflush(stdout);
    hold_forever();
}

int run_child_role() {
    const char* role = std::getenv(CHILD_ROLE);
    if (role == nullptr) return 0;
    const char* name = std::getenv(CHILD_NAME);
    int code = 2;
    if (std::strcmp(role, "guard") == 0) {
        code = guard_role(name);
    } else if (std::strcmp(role, "guard-and-exit") == 0) {
        code = CreateMutexA(nullptr, FALSE, name) != nullptr ? 0 : 1;
    } else if (std::strcmp(role, "take-mutex") == 0) {
        // Exit code: 0 owned within 5 s after finding it owned at first look (then it
        // sets the event "<name>-looked"), 4 not owned elsewhere at first look.
        HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
        HANDLE looked = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(name) + "-looked").c_str());
        if (mutex == nullptr || looked == nullptr) std::_Exit(1);
        if (WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) std::_Exit(4);
        SetEvent(looked);
        code = WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0 ? 0 : 5;
    } else if (std::strcmp(role, "wait-event") == 0) {
        HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name);
        if (event == nullptr) std::_Exit(1);
        code = WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? 0 : 5;
    } else if (std::strcmp(role, "write-section") == 0) {
        // Joins the section, writes its pid at offset 0 and stays.
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name);
        if (mapping == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) std::_Exit(1);
        auto* view = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (view == nullptr) std::_Exit(1);
        InterlockedExchange(view, static_cast<LONG>(getpid()));
        hold_forever();
    } else if (std::strcmp(role, "create-twice") == 0) {
        // Two creates of a name; prints whether each gave a handle and the last error.
        for (int i = 0; i < 2; ++i) {
            HANDLE h = CreateMutexA(nullptr, FALSE, name);
            std::printf("%d:%u ", h != nullptr ? 1 : 0, static_cast<unsigned>(GetLastError()));
        }
        code = 0;
    } else if (std::strcmp(role, "fill-section") == 0) {
        // Makes the section, fills it, reports and stays until killed.
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name);
        auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (view == nullptr) std::_Exit(1);
        std::memset(view, 0x5A, 64);
        std::printf("held\n");
        std::fflush(stdout);
        hold_forever();
    }
    std::exit(code);  // a normal exit, running the platform's exit work
}

const int g_child_role = run_child_role();

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

bool eventually(const std::function<bool()>& condition, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Every test runs with its own runtime folder and object names unique to the process.
// Every test runs with a home folder of its own too, where the fallback folder goes.
class KernelObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        const char* home = std::getenv("HOME");
        saved_home_ = home != nullptr ? home : "";
        ::setenv("HOME", home_.path().c_str(), 1);
        name_ = "pakro-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", saved_home_.c_str(), 1);
    }

    test::ProcessOptions child_options(const char* role, const std::string& name) const {
        test::ProcessOptions options;
        options.env = {{CHILD_ROLE, role},
                       {CHILD_NAME, name},
                       {"XDG_RUNTIME_DIR", runtime_.path()},
                       {"HOME", home_.path()}};
        options.timeout_ms = 10000;
        return options;
    }
    test::ProcessResult run_child(const char* role, const std::string& name) const {
        return test::run_process({self_path()}, child_options(role, name));
    }
    bool mutex_exists(const std::string& name) const {
        HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
        if (h != nullptr) CloseHandle(h);
        return h != nullptr;
    }
    static int files_in(const std::string& folder) {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            (void)entry;
            ++n;
        }
        return n;
    }
    int files_in_runtime_folder() const { return files_in(runtime_.path()); }

    test::TempDir runtime_;
    test::TempDir home_;
    std::string saved_home_;
    std::string name_;
};

TEST_F(KernelObjects, GuardRefusesSecondInstanceUntilHolderIsKilled) {
    test::ChildProcess first({self_path()}, child_options("guard", name_));
    ASSERT_TRUE(eventually([&] { return mutex_exists(name_); }));

    test::ProcessResult second = run_child("guard", name_);
    EXPECT_EQ(second.exit_code, CHILD_OTHER_INSTANCE);

    first.kill_with(SIGKILL);
    first.wait(5000);
    EXPECT_FALSE(mutex_exists(name_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The killed holder's lock file does not block the next start.
    test::ChildProcess third({self_path()}, child_options("guard", name_));
    ASSERT_TRUE(eventually([&] { return mutex_exists(name_); }));
    EXPECT_TRUE(third.running());
}

TEST_F(KernelObjects, GuardIsFreeAfterHolderExitsAndLeavesNoFile) {
    // A normal exit gives the name up as closing the handle would.
    EXPECT_EQ(run_child("guard-and-exit", name_).exit_code, 0);
    EXPECT_FALSE(mutex_exists(name_));
    EXPECT_EQ(files_in_runtime_folder(), 0);

    // This process holds it: a child sees another instance.
    HANDLE guard = CreateMutexA(nullptr, FALSE, name_.c_str());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(run_child("guard", name_).exit_code, CHILD_OTHER_INSTANCE);
    EXPECT_TRUE(CloseHandle(guard));
    EXPECT_EQ(files_in_runtime_folder(), 0);
}

TEST_F(KernelObjects, MutexHandlesInOneProcessShareOneObject) {
    HANDLE a = CreateMutexA(nullptr, FALSE, name_.c_str());
    ASSERT_NE(a, nullptr);
    HANDLE b = CreateMutexA(nullptr, TRUE, name_.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE c = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name_.c_str());
    ASSERT_NE(c, nullptr);

    // The joining create did not take ownership: releasing fails as the guard's does.
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    // Ownership is recursive and shared by every handle of the object.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_FALSE(ReleaseMutex(c));

    // Another thread cannot take it while this one owns it.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    DWORD other = 0;
    std::thread([&] { other = WaitForSingleObject(c, 20); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(a));

    for (HANDLE h : {a, b, c}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(mutex_exists(name_));
}

TEST_F(KernelObjects, MutexOwnershipCrossesProcesses) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name_.c_str());
    ASSERT_NE(mutex, nullptr);
    HANDLE looked = CreateEventA(nullptr, FALSE, FALSE, (name_ + "-looked").c_str());
    test::ChildProcess taker({self_path()}, child_options("take-mutex", name_));
    // The child first finds it owned here, then gets it once released.
    EXPECT_EQ(WaitForSingleObject(looked, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(taker.wait(10000).exit_code, 0);
    // The child ended while owning it: it is free again.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
    EXPECT_TRUE(CloseHandle(looked));
}

TEST_F(KernelObjects, NamesStayInsideTheRuntimeFolder) {
    const std::string base = name_;
    for (const std::string& odd : {base + "/../escape", std::string("..") , base + "\\Global"}) {
        HANDLE h = CreateMutexA(nullptr, FALSE, odd.c_str());
        ASSERT_NE(h, nullptr) << odd;
        for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        }
        EXPECT_EQ(files_in_runtime_folder(), 1) << odd;
        EXPECT_TRUE(mutex_exists(odd));
        EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(runtime_.path()).parent_path() / "escape"));

    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(300, 'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(KernelObjects, PlantedLinkOrForeignFolderIsRefused) {
    // A link where the lock file would go is not followed.
    std::string target = runtime_.file("target");
    test::write_file(target, "");
    std::string link = runtime_.file("pakro-mutex-" + name_ + ".lock");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(test::read_file(target), "");

    // A runtime folder open to others is not trusted: the private fallback in the home
    // folder is used, and the section's memory lies there too, nowhere shared.
    test::TempDir open_folder;
    chmod(open_folder.path().c_str(), 0777);
    ::setenv("XDG_RUNTIME_DIR", open_folder.path().c_str(), 1);
    HANDLE h = CreateMutexA(nullptr, FALSE, name_.c_str());
    ASSERT_NE(h, nullptr);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, name_.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(open_folder.path()));
    const std::string fallback = home_.file(".pakro-runtime");
    struct stat st;
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fallback)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(std::filesystem::is_empty(fallback));
}

// A runtime folder is used only when nobody else has any access to it (not even to read or
// enter it) and no folder above it is writable by anyone else unless it is sticky; else the
// private folder in the home folder takes the objects.
TEST_F(KernelObjects, RuntimeFolderIsUsedOnlyWhenPrivateUnderFoldersNobodyElseWrites) {
    struct {
        mode_t above;
        mode_t folder;
        bool used;
    } cases[] = {
        {0755, 0700, true},  {01777, 0700, true}, {0755, 0777, false}, {0755, 0755, false},
        {0755, 0750, false}, {0755, 0701, false}, {0775, 0700, false}, {0757, 0700, false},
        {0730, 0700, false},
    };
    for (const auto& c : cases) {
        test::TempDir above;
        const std::string folder = above.file("run");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        chmod(folder.c_str(), c.folder);
        chmod(above.path().c_str(), c.above);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        HANDLE h = CreateMutexA(nullptr, FALSE, name_.c_str());
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(!std::filesystem::is_empty(folder), c.used) << std::oct << c.above << " above " << c.folder;
        if (h != nullptr) CloseHandle(h);
        chmod(above.path().c_str(), 0700);
    }
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
}

// Where no folder that only this user can change can be had, standard error says so once
// and every named object fails as a failed create does.
TEST_F(KernelObjects, NoSafeFolderIsSaidOnceAndNamedObjectsFail) {
    test::TempDir open_folder;
    chmod(open_folder.path().c_str(), 0777);
    const std::string inner = open_folder.file("home");
    mkdir(inner.c_str(), 0700);
    for (const std::string& home : {open_folder.path(), inner}) {  // open itself, or inside one
        test::ProcessOptions options = child_options("create-twice", name_);
        options.env["XDG_RUNTIME_DIR"] = open_folder.path();
        options.env["HOME"] = home;
        test::ProcessResult r = test::run_process({self_path()}, options);
        EXPECT_EQ(r.exit_code, 0) << home;
        EXPECT_EQ(r.out, "0:5 0:5 ") << home;  // ERROR_ACCESS_DENIED, twice
        size_t said = r.err.find("pakro: no private folder for named objects");
        EXPECT_NE(said, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("pakro: no private folder", said + 1), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(inner));
}

TEST_F(KernelObjects, HandleErrors) {
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);

    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(KernelObjects, AutoAndManualResetEvents) {
    HANDLE autoreset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(autoreset, nullptr);
    ASSERT_NE(manual, nullptr);

    EXPECT_EQ(WaitForSingleObject(autoreset, 0), WAIT_OBJECT_0);  // initially set
    EXPECT_EQ(WaitForSingleObject(autoreset, 0), WAIT_TIMEOUT);   // and taken
    EXPECT_TRUE(SetEvent(autoreset));
    EXPECT_TRUE(SetEvent(autoreset));  // two signals nobody took merge into one
    EXPECT_EQ(WaitForSingleObject(autoreset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoreset, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(autoreset));
    EXPECT_TRUE(ResetEvent(autoreset));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(autoreset, 30), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // Blocked waiters: one SetEvent of an auto-reset event lets exactly one through.
    std::atomic<int> passed{0};
    std::thread w1([&] { if (WaitForSingleObject(autoreset, 2000) == WAIT_OBJECT_0) ++passed; });
    std::thread w2([&] { if (WaitForSingleObject(autoreset, 2000) == WAIT_OBJECT_0) ++passed; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(SetEvent(autoreset));
    EXPECT_TRUE(eventually([&] { return passed.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(passed.load(), 1);
    EXPECT_TRUE(SetEvent(autoreset));
    w1.join();
    w2.join();
    EXPECT_EQ(passed.load(), 2);

    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_TRUE(CloseHandle(autoreset));
    EXPECT_TRUE(CloseHandle(manual));
}

TEST_F(KernelObjects, NamedEventWakesWaiterInAnotherProcess) {
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, name_.c_str()), nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name_.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE again = CreateEventA(nullptr, TRUE, TRUE, name_.c_str());  // joins: its flags are ignored
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);

    test::ChildProcess waiter({self_path()}, child_options("wait-event", name_));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(waiter.running());
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(waiter.wait(5000).exit_code, 0);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, name_.c_str()), nullptr);
}

TEST_F(KernelObjects, NamedSectionIsSharedAndDiesWithItsLastHolder) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name_.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* view = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);

    test::ChildProcess writer({self_path()}, child_options("write-section", name_));
    ASSERT_TRUE(eventually([&] { return view[0] == writer.pid(); }));

    // The view keeps the section alive after its handle closes; another handle sees it.
    EXPECT_TRUE(CloseHandle(mapping));
    HANDLE opened = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name_.c_str());
    ASSERT_NE(opened, nullptr);
    auto* second = static_cast<volatile LONG*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 4));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], writer.pid());
    EXPECT_TRUE(UnmapViewOfFile(const_cast<LONG*>(second)));
    EXPECT_TRUE(CloseHandle(opened));
    EXPECT_TRUE(UnmapViewOfFile(const_cast<LONG*>(view)));

    // The child still holds it; once it is gone the name is free and comes back zeroed.
    EXPECT_NE(OpenFileMappingA(FILE_MAP_WRITE, FALSE, name_.c_str()), nullptr);
    writer.kill_with(SIGKILL);
    writer.wait(5000);
    HANDLE fresh = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name_.c_str());
    ASSERT_NE(fresh, nullptr);
}

TEST_F(KernelObjects, SectionLeftByKilledCreatorStartsAfresh) {
    test::ChildProcess filler({self_path()}, child_options("fill-section", name_));
    ASSERT_TRUE(eventually([&] {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name_.c_str());
        if (h != nullptr) CloseHandle(h);
        return h != nullptr;
    }));
    filler.kill_with(SIGKILL);
    filler.wait(5000);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name_.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(view[i], 0) << i;
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
}

TEST_F(KernelObjects, UnnamedSectionAndRefusedRequests) {
    // 4 GiB and 64 KiB: sizes and offsets use both halves.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 1, 0x10000, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* a = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* b = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 1, 0, 0));
    auto* c = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0xFFFF0000u, 0x20000));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    a[0x100000000ull - 1] = 7;
    b[0] = 9;
    EXPECT_EQ(c[0xFFFF], 7);
    EXPECT_EQ(c[0x10000], 9);

    struct Refused {
        DWORD access, high, low;
        SIZE_T bytes;
        DWORD error;
    } refused[] = {
        {FILE_MAP_WRITE, 0, 100, 0, ERROR_INVALID_PARAMETER},  // unaligned offset
        {FILE_MAP_WRITE, 1, 0x10000, 0, ERROR_ACCESS_DENIED},  // offset at the end
        {FILE_MAP_WRITE, 1, 0, 0x10001, ERROR_ACCESS_DENIED},  // past the end
        {0, 0, 0, 0, ERROR_INVALID_PARAMETER},                 // no access
    };
    for (const Refused& r : refused) {
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(mapping, r.access, r.high, r.low, r.bytes), nullptr);
        EXPECT_EQ(GetLastError(), r.error) << r.high << " " << r.low;
    }
    EXPECT_FALSE(UnmapViewOfFile(a + 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 20, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(MapViewOfFile(CreateMutexA(nullptr, FALSE, nullptr), FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    for (void* v : {a, b, c}) EXPECT_TRUE(UnmapViewOfFile(v));
    EXPECT_TRUE(CloseHandle(mapping));
}

TEST_F(KernelObjects, ProcessHandlesAreSignalledOnceTheProcessEnds) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    // A forked child, and its own child, each see their own id, not the kept one.
    pid_t child_pid = fork();
    if (child_pid == 0) {
        bool own = GetCurrentProcessId() == static_cast<DWORD>(getpid());
        pid_t grandchild = fork();
        if (grandchild == 0) _exit(GetCurrentProcessId() == static_cast<DWORD>(getpid()) ? 0 : 1);
        int status = 0;
        own = waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) && WEXITSTATUS(status) == 0 && own;
        _exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child_pid, &status, 0), child_pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child read its parent's id";
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(self));

    test::ChildProcess child({self_path()}, child_options("guard", name_));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child.pid()));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 20), WAIT_TIMEOUT);
    child.kill_with(SIGKILL);
    EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);  // ended, not yet reaped
    child.wait(5000);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(process));
    // Reaped, the id names no process any more.
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child.pid())), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A second user, made for the test and removed after it, who tries to squat or deny every
// name this user's objects could use: the shared-memory names of the old scheme, a runtime
// folder of its own handed to this user, a home folder of its own.
class SecondUser : public KernelObjects {
protected:
    void SetUp() override {
        KernelObjects::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "making a second user needs root";
        user_ = "pakrot" + std::to_string(getpid());
        test::ProcessResult made = test::run_process(
            {"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user_}, {});
        if (made.exit_code != 0) GTEST_SKIP() << "useradd failed: " << made.err;
        made_ = true;
        const passwd* entry = getpwnam(user_.c_str());
        ASSERT_NE(entry, nullptr);
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    void TearDown() override {
        for (const std::string& planted : planted_) unlink(planted.c_str());
        if (made_) {
            test::ProcessResult removed = test::run_process({"/usr/sbin/userdel", user_}, {});
            EXPECT_EQ(removed.exit_code, 0) << removed.err;
        }
        KernelObjects::TearDown();
    }

    // Runs f as the second user in a forked child; true when f returned true.
    bool as_other(const std::function<bool()>& f) const {
        pid_t child = fork();
        if (child == 0) {
            bool ok = setgroups(0, nullptr) == 0 && setgid(gid_) == 0 && setuid(uid_) == 0 && f();
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A folder made by the second user (mode 0700) inside a folder it may write.
    std::string others_folder(const char* leaf) {
        const std::string path = shared_.file(leaf);
        chmod(shared_.path().c_str(), 0777);
        EXPECT_TRUE(as_other([&] { return mkdir(path.c_str(), 0700) == 0; }));
        chmod(shared_.path().c_str(), 0755);
        return path;
    }

    std::string user_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    test::TempDir shared_;
    std::vector<std::string> planted_;
};

TEST_F(SecondUser, CannotSquatOrDenyThisUsersObjects) {
    // The old scheme's shared-memory names for this user, taken first.
    for (const char* kind : {"event", "mapping"}) {
        const std::string planted = "/dev/shm/pakro-" + std::to_string(geteuid()) + "-" + kind + "-" + name_;
        planted_.push_back(planted);
        ASSERT_TRUE(as_other([&] { return open(planted.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600) >= 0; }));
    }
    // A runtime folder that belongs to the other user is not used, even by root.
    const std::string theirs = others_folder("run");
    ::setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    HANDLE guard = CreateMutexA(nullptr, FALSE, name_.c_str());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name_.c_str());
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, name_.c_str());
    ASSERT_NE(event, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* view = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[4] = 7;
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_EQ(std::filesystem::file_size(planted_[1]), 0u);  // their file is left as it was
    EXPECT_EQ(files_in(home_.file(".pakro-runtime")), 3);
    // The other user can neither list nor open this user's folder.
    EXPECT_FALSE(as_other([&] { return opendir(home_.file(".pakro-runtime").c_str()) != nullptr; }));
    EXPECT_TRUE(UnmapViewOfFile(const_cast<LONG*>(view)));
    for (HANDLE h : {guard, event, mapping}) EXPECT_TRUE(CloseHandle(h));

    // A home folder of the other user's gives no fallback: said, and named objects fail.
    test::ProcessOptions options = child_options("create-twice", name_);
    options.env["XDG_RUNTIME_DIR"] = theirs;
    options.env["HOME"] = others_folder("home");
    test::ProcessResult r = test::run_process({self_path()}, options);
    EXPECT_EQ(r.out, "0:5 0:5 ");
    EXPECT_NE(r.err.find("pakro: no private folder for named objects"), std::string::npos) << r.err;
}

}  // namespace
