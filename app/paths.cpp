// Paths and folders made for the user. The check for new files makes a file of a name
// that is not in use and removes it again, so no file of the user's is touched: it is
// made exclusively, so a name taken by anything (a link among them) is passed over.
#include "app/paths.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/win32.h"

#define PROBE_TRIES 100

static bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool is_absolute(const char* path) {
    if (is_separator(path[0])) return true;
    const char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

int path_absolute(const char* path, char* out, size_t size) {
    std::string full;
    if (is_absolute(path)) {
        full = path;
    } else {
        char cwd[MAX_PATH];
        const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
        if (n == 0 || n >= sizeof cwd) return 0;
        full = cwd;
        if (!is_separator(full.back())) full += '\\';
        full += path;
    }
    if (full.size() >= size) return 0;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return 1;
}

static bool folder_exists(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int folder_make(const char* path) {
    // Each prefix that ends before a separator, then the whole path; the ones that exist
    // already refuse, and only the last result counts.
    std::string prefix;
    for (const char* p = path;; ++p) {
        if ((*p == '\0' || is_separator(*p)) && !prefix.empty() && !is_separator(prefix.back()) &&
            prefix.back() != ':') {
            CreateDirectoryA(prefix.c_str(), nullptr);
        }
        if (*p == '\0') break;
        prefix += *p;
    }
    return folder_exists(path) ? 1 : 0;
}

int folder_takes_files(const char* path) {
    for (int i = 0; i < PROBE_TRIES; ++i) {
        char probe[MAX_PATH + 32];
        std::snprintf(probe, sizeof probe, "%s\\pakro-check-%02d.tmp", path, i);
        FILE* made = crt::fopen(probe, "wbx");
        if (made == nullptr) continue;
        std::fclose(made);
        crt::remove(probe);
        return 1;
    }
    return 0;
}

int path_exe_folder(char* out, size_t size) {
    char module[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    if (length == 0 || length >= sizeof module - 1) return 0;  // possibly cut at the end
    size_t end = length;
    while (end > 0 && !is_separator(module[end - 1])) --end;
    if (end == 0 || end >= size) return 0;
    std::memcpy(out, module, end);
    out[end] = '\0';
    return 1;
}
