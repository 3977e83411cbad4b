// Helpers shared by the test suites: paths of the tree, temporary folders, real child
// processes with a time limit, and PNG golden images compared with a tolerance.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32.h"

namespace test {

std::string source_path(const std::string& relative);  // inside the source tree
std::string binary_path(const std::string& relative);  // inside the build tree
std::string exe_path();                                 // the built program

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

struct ProcessResult {
    int exit_code = -1;     // exit status, or -1 when killed by a signal or the time limit
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string cwd;                            // empty: the current folder
    std::map<std::string, std::string> env;     // added to (or replacing in) the environment
    int timeout_ms = 30000;
    long long file_size_limit = -1;             // the child's RLIMIT_FSIZE in bytes; -1: as it is
};

// Runs argv[0] with its arguments and waits for it (killed with SIGKILL at the time limit).
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);

// A child that runs in the background until stopped.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
    ~ChildProcess();  // SIGKILL if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    int pid() const { return pid_; }
    bool running();
    void kill_with(int signal);
    // Waits for the end, at most timeout_ms; the result says whether it ended in time.
    ProcessResult wait(int timeout_ms);

private:
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool reaped_ = false;
    ProcessResult result_;
};

// A window (SDL's dummy driver under ctest) whose client area is width x height: the
// outer size adds the frame metrics, as the program's own window does.
HWND make_window(int width, int height);

// 32-bit pixels as the device stores them: 0xAARRGGBB in memory order B, G, R, A.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool png_write(const std::string& path, const Image& image, bool with_alpha);
// Reads the 24-bit bottom-up BMP that the screenshot writer makes (alpha 0xFF).
bool bmp_read(const std::string& path, Image* image);
bool png_read(const std::string& path, Image* image);

// Compares with a committed golden PNG under tests/data/golden/ (tolerance per channel).
// On a mismatch the actual image is written beside the build for inspection and the
// first differing pixels are described. PAKRO_UPDATE_GOLDENS=1 writes the golden instead.
::testing::AssertionResult matches_golden(const std::string& name, const Image& actual,
                                          int tolerance = 1, bool compare_alpha = false);

}  // namespace test
