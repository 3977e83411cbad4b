// The private input file of a fuzz process, removed at exit.
#include "fuzz/input_file.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static std::string make_path() {
    // tmpfs when there is one: every input is written to the file.
    char name[] = "/dev/shm/pakro-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        std::snprintf(name, sizeof name, "/tmp/pakro-fz-XXXXXX");
        fd = mkstemp(name);
    }
    if (fd < 0) std::abort();
    close(fd);
    static std::string path = name;
    std::atexit([] { unlink(path.c_str()); });
    return path;
}

const std::string& fuzz_input_path() {
    static const std::string path = make_path();
    return path;
}

void fuzz_write_input(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(fuzz_input_path().c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
