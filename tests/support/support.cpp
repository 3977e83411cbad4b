// Test helpers: folders, files, child processes and PNG goldens.
#include "tests/support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives tests throwaway folders, whole-file reads and writes, child processes with captured
// output, a window, and image comparison against stored PNGs. The ChildProcess constructor starts
// the program with its output going into two pipes, and wait() empties them into the result while
// it watches for the exit; run_process does both in one call. Images hold one 32-bit value per
// pixel with alpha in the top byte, then red, green and blue, and the readers, the writer and
// matches_golden all rely on that layout.
extern char** environ;

namespace test {

std::string source_path(const std::string& relative) {
    return std::string(PAKRO_SOURCE_DIR) + "/" + relative;
}

std::string binary_path(const std::string& relative) {
    return std::string(PAKRO_BINARY_DIR) + "/" + relative;
}

std::string exe_path() { return PAKRO_EXE_PATH; }

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/pakro-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null
    // byte; the real path is read back from it afterwards.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    }
    path_ = name.data();
}

TempDir::~TempDir() {
    // The overload with an error code does not throw for file system errors, such as a folder that
    // cannot be removed, which matters inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file; bmp_read then
// refuses it by its size.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool file_exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

static std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        // Inherited entries that extra overrides are dropped here, so a name is not passed twice:
        // with A=1 inherited and A=2 in extra, the child sees only A=2.
        if (extra.find(key) == extra.end()) env.push_back(entry);
    }
    for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
    return env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the started program. The copies that dup2
    // makes as descriptors 1 and 2 do not carry the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    // The argument and environment arrays are built before fork, so the child has only system
    // calls left to make; allocating there could deadlock if another thread held the heap lock.
    // The arrays point into argv and env, which must stay unchanged until execve.
    std::vector<std::string> env = merged_environment(options.env);
    std::vector<char*> argv_c;
    for (const auto& a : argv) argv_c.push_back(const_cast<char*>(a.c_str()));
    argv_c.push_back(nullptr);
    std::vector<char*> env_c;
    for (auto& e : env) env_c.push_back(e.data());
    env_c.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent. Code 126 means the setup failed, 127 that execve did. Since the folder changes
        // first, a relative program path is resolved against options.cwd.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // A negative limit means none, while 0 is a real limit. It applies to files the child
        // writes, not to its output pipes.
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execve(argv_c[0], argv_c.data(), env_c.data());
        _exit(127);
    }
    // The parent gives up its write ends, since a pipe reports end of file only once every write
    // end is closed.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    // Non-blocking reads let drain() return when a pipe is empty although the child is still
    // running.
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // A child nobody waited for is killed and then reaped, so that neither a running process nor a
    // zombie outlives the object.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

// Not a pure query: the call that first sees the exit also reaps the child and stores its exit
// code or signal. From then on reaped_ blocks further use of the pid, which the system may give to
// another process.
bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        return false;
    }
    return true;
}

void ChildProcess::kill_with(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

static void drain(int fd, std::string* into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // Zero is end of file and a negative count usually an empty non-blocking pipe; both end
        // this round.
        if (n <= 0) return;
        into->append(buffer, static_cast<size_t>(n));
    }
}

ProcessResult ChildProcess::wait(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        // The 10 ms limit brings the loop back to check for exit and deadline even when the child
        // prints nothing. Draining on each pass is needed because a child facing a full pipe
        // blocks in its write and would never exit.
        poll(fds, 2, 10);
        drain(out_fd_, &result_.out);
        drain(err_fd_, &result_.err);
        if (std::chrono::steady_clock::now() > deadline) {
            result_.timed_out = true;
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Reaped here rather than in running(), so the flag is set by hand to keep the
            // destructor from signalling the pid again. Output gathered before the timeout is
            // kept.
            reaped_ = true;
            result_.exit_code = -1;
            result_.signal = SIGKILL;
            break;
        }
    }
    // Collects what the child wrote between the last pass and its exit; the pipes keep that data
    // after the writer is gone.
    drain(out_fd_, &result_.out);
    drain(err_fd_, &result_.err);
    return result_;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ChildProcess child(argv, options);
    return child.wait(options.timeout_ms);
}

HWND make_window(int width, int height) {
    static bool registered = false;
    // A class name can be registered only once, so success is remembered across calls; a failed
    // attempt is tried again next time.
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "pakrotestwin";
        registered = RegisterClassExA(&wc) != 0;
    }
    // The outer size adds a frame on both sides and one caption: with a frame of 3 and a caption
    // of 19, 320x240 becomes 326x265.
    return CreateWindowExA(0, "pakrotestwin", "test", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                           width + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                           height + 2 * GetSystemMetrics(SM_CYDLGFRAME) +
                               GetSystemMetrics(SM_CYCAPTION),
                           nullptr, nullptr, nullptr, nullptr);
}

bool png_write(const std::string& path, const Image& image, bool with_alpha) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it must be set before the calls that
    // write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8,
                 with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        size_t o = 0;
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y);
            // PNG wants the bytes as red, green, blue, then alpha: 0x80FF4020 is written as FF 40
            // 20, followed by 80 only with alpha.
            row[o++] = static_cast<uint8_t>(p >> 16);
            row[o++] = static_cast<uint8_t>(p >> 8);
            row[o++] = static_cast<uint8_t>(p);
            if (with_alpha) row[o++] = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

static uint32_t le32(const std::string& b, size_t at) {
    // Each char goes through uint8_t first, because a signed char of 0xFF would otherwise extend
    // to all ones. The caller must ensure that at + 3 is inside the string.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

bool bmp_read(const std::string& path, Image* image) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const int width = static_cast<int32_t>(le32(bytes, 18));
    const int height = static_cast<int32_t>(le32(bytes, 22));
    const uint32_t offset = le32(bytes, 10);
    // The bit count is a 16-bit field, so the upper half of the value read is masked off. Only
    // 24-bit images with positive sizes pass; a negative height would mean rows stored top first.
    if (width <= 0 || height <= 0 || (le32(bytes, 28) & 0xFFFF) != 24) return false;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (bytes.size() < offset + row * height) return false;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // The file stores the bottom row first, so y = 0 reads the last stored row.
        const size_t from = offset + row * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t p = from + static_cast<size_t>(x) * 3;
            image->pixels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 1])) << 8 |
                static_cast<uint8_t>(bytes[p]);
        }
    }
    return true;
}

bool png_read(const std::string& path, Image* image) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // On a little-endian machine the byte order blue, green, red, alpha reads as the packed pixel
    // value used by Image.
    img.format = PNG_FORMAT_BGRA;
    image->width = static_cast<int>(img.width);
    image->height = static_cast<int>(img.height);
    image->pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
    if (!png_image_finish_read(&img, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

::testing::AssertionResult matches_golden(const std::string& name, const Image& actual,
                                          int tolerance, bool compare_alpha) {
    std::string golden_path = source_path("tests/data/golden/" + name + ".png");
    const char* update = std::getenv("PAKRO_UPDATE_GOLDENS");
    // Only the exact value "1" rewrites the golden, and the test then passes without comparing
    // anything.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(source_path("tests/data/golden"));
        if (!png_write(golden_path, actual, compare_alpha)) {
            return ::testing::AssertionFailure() << "cannot write " << golden_path;
        }
        return ::testing::AssertionSuccess() << "golden written";
    }
    Image golden;
    if (!png_read(golden_path, &golden)) {
        return ::testing::AssertionFailure() << "no golden " << golden_path
                                             << " (PAKRO_UPDATE_GOLDENS=1 writes it)";
    }
    if (golden.width != actual.width || golden.height != actual.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                             << ", golden " << golden.width << "x"
                                             << golden.height;
    }
    std::ostringstream diffs;
    int bad = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            uint32_t a = actual.at(x, y);
            uint32_t g = golden.at(x, y);
            // Stopping at 24 leaves alpha out. The tolerance is inclusive and per channel: with 2,
            // 0x10 against 0x12 passes and against 0x13 fails.
            for (int shift = 0; shift < (compare_alpha ? 32 : 24); shift += 8) {
                int ca = static_cast<int>((a >> shift) & 0xFF);
                int cg = static_cast<int>((g >> shift) & 0xFF);
                if (std::abs(ca - cg) > tolerance) {
                    if (bad < 10) {
                        char line[96];
                        std::snprintf(line, sizeof line, "  (%d, %d): 0x%08X, golden 0x%08X\n", x,
                                      y, a, g);
                        diffs << line;
                    }
                    ++bad;
                    // One bad channel settles the pixel, so bad counts pixels rather than
                    // channels.
                    break;
                }
            }
        }
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    std::string actual_path = binary_path(name + ".actual.png");
    png_write(actual_path, actual, compare_alpha);
    return ::testing::AssertionFailure() << bad << " pixels differ from " << golden_path
                                         << " (actual in " << actual_path << "):\n"
                                         << diffs.str();
}

}  // namespace test
