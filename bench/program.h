// The built program run whole as a child process, for the benchmarks that time it: a
// private folder with its settings file and runtime folder (for the single-instance lock),
// and one run with given options, its standard output kept and its error output dropped.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace program {

// A temporary folder holding KESTOR.TXT for a width x height window and runtime/ (0700);
// removed with everything in it when it goes. path is empty when it could not be made.
struct Folder {
    std::string path;
    Folder(int width, int height) {
        char pattern[] = "/tmp/pakro-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        path = pattern;
        std::filesystem::create_directory(path + "/runtime");
        std::filesystem::permissions(path + "/runtime", std::filesystem::perms::owner_all);
        std::ofstream(path + "/KESTOR.TXT") << "WIDTH " << width << "\nHEIGHT " << height << "\nFULLSCREEN 0\n";
    }
    ~Folder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

struct Run {
    bool ok = false;       // started, and ended with exit code 0
    double wall_ms = 0;    // from the start of the child to its end
    double cpu_s = 0;      // its user and system time, every thread of it
    std::string out;       // its standard output
};

// Runs the program (PAKRO_EXE_PATH) in folder with the given options.
inline Run run(const Folder& folder, const std::vector<std::string>& options) {
    Run r;
    int out[2];
    if (folder.path.empty() || pipe(out) != 0) return r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path.c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(out[1], 1);
        dup2(devnull, 2);
        close(out[0]);
        close(out[1]);
        setenv("XDG_RUNTIME_DIR", (folder.path + "/runtime").c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(PAKRO_EXE_PATH)};
        for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
        argv.push_back(nullptr);
        execv(PAKRO_EXE_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[256];
    for (ssize_t n; pid > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) r.out.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace program
