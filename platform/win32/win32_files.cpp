// Files, folders and paths. Callers write Windows-style paths; every file-system call
// converts '\' to '/', and the paths reported back (module file name, current folder)
// are written with '\'. crt::fopen opens regular files only: a folder, a device or a FIFO
// in a file's place is refused without being opened for reading or writing, so it never
// blocks. Mode "wbx" creates the file exclusively: it fails when the name is taken by
// anything at all (a file, a folder, a FIFO, a link, even a dangling one). A file opened for reading in text mode (no 'b') reads as the Windows run-time
// reads it: CR LF becomes LF (a lone CR stays) and Ctrl-Z ends the file; such a stream
// cannot seek. Writing in text mode writes LF as it is, which both run-times read alike.
// A file search lists its folder once, sorted by name as NTFS does, matching '*' and '?' without regard to ASCII case ("*.*" matches every name).
// Entries are classified without following links; names that do not fit MAX_PATH are
// left out. A move replaces only a regular file or a link, never a folder, FIFO or device,
// and without MOVEFILE_REPLACE_EXISTING it replaces nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"

#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define SEARCH_MAX 16

std::string win32_unix_path(const char* path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

static std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string win32_windows_path(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

static DWORD copy_windows_path(const std::string& path, LPSTR out, DWORD size) {
    std::string windows = win32_windows_path(path);
    if (size == 0) return 0;
    size_t n = std::min<size_t>(windows.size(), size - 1);
    std::memcpy(out, windows.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

namespace {

// A text-mode reader over a file descriptor, behind a stdio stream.
struct TextReader {
    int fd;
    bool ended;  // Ctrl-Z or the end of the file was reached
    size_t pos;
    size_t len;
    unsigned char buffer[4096];
};

}  // namespace

// The next byte of the file without taking it; -1 at the end, -2 on an error.
static int text_peek(TextReader* t) {
    if (t->pos == t->len) {
        ssize_t n;
        do {
            n = read(t->fd, t->buffer, sizeof t->buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n == 0 ? -1 : -2;
        t->pos = 0;
        t->len = static_cast<size_t>(n);
    }
    return t->buffer[t->pos];
}

static ssize_t text_read(void* cookie, char* out, size_t size) {
    auto* t = static_cast<TextReader*>(cookie);
    size_t n = 0;
    while (n < size && !t->ended) {
        int c = text_peek(t);
        if (c == -2) return n > 0 ? static_cast<ssize_t>(n) : -1;
        if (c == -1 || c == 0x1A) {
            t->ended = true;
            break;
        }
        ++t->pos;
        if (c == '\r' && text_peek(t) == '\n') {
            ++t->pos;
            c = '\n';
        }
        out[n++] = static_cast<char>(c);
    }
    return static_cast<ssize_t>(n);
}

static int text_close(void* cookie) {
    auto* t = static_cast<TextReader*>(cookie);
    int result = close(t->fd);
    std::free(t);
    return result;
}

static FILE* text_stream(int fd) {
    auto* t = static_cast<TextReader*>(std::calloc(1, sizeof(TextReader)));
    FILE* f = t != nullptr ? fopencookie(t, "r", cookie_io_functions_t{text_read, nullptr, nullptr, text_close})
                           : nullptr;
    if (f == nullptr) {
        std::free(t);
        close(fd);
        return nullptr;
    }
    t->fd = fd;
    return f;
}

FILE* crt::fopen(const char* path, const char* mode) {
    int access = 0;
    const char* posix_mode = nullptr;
    switch (mode[0]) {
    case 'r': access = O_RDONLY; posix_mode = "r"; break;
    case 'w': access = O_WRONLY | O_CREAT | O_TRUNC; posix_mode = "w"; break;
    case 'a': access = O_WRONLY | O_CREAT | O_APPEND; posix_mode = "a"; break;
    default: errno = EINVAL; return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool binary = std::strchr(mode, 'b') != nullptr;
    const bool exclusive = mode[0] == 'w' && std::strchr(mode, 'x') != nullptr;
    if (update) {
        access = (access & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        posix_mode = mode[0] == 'r' ? "r+" : mode[0] == 'w' ? "w+" : "a+";
    }
    if (exclusive) access = (access & ~O_TRUNC) | O_EXCL | O_NOFOLLOW;
    const std::string unix_path = win32_unix_path(path);
    // Whatever is not a regular file is refused before it is opened; the check after the
    // open (without blocking) covers a swap in between. An exclusive create needs no
    // check before: it makes a new file or fails.
    struct stat st {};
    if (!exclusive && stat(unix_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    int fd = open(unix_path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    if (mode[0] == 'r' && !update && !binary) return text_stream(fd);
    FILE* f = fdopen(fd, posix_mode);
    if (f == nullptr) close(fd);
    return f;
}

int crt::remove(const char* path) { return ::remove(win32_unix_path(path).c_str()); }

std::string crt::link_target(const char* path) {
    std::string at = win32_unix_path(path);
    for (int links = 0; links < 40; ++links) {
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) break;  // no link, or none that fits
        const std::string next(target, static_cast<size_t>(n));
        at = next[0] == '/' ? next : folder_of(at) + "/" + next;
    }
    return at;
}

int crt::copy_mode(const char* from, const char* to) {
    struct stat st {};
    if (stat(win32_unix_path(from).c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    return chmod(win32_unix_path(to).c_str(), st.st_mode & 07777);
}

std::string crt::native_path(const char* path) { return win32_unix_path(path); }

static void copy_part(char* out, size_t capacity, const char* begin, const char* end) {
    if (out == nullptr) return;
    size_t n = std::min<size_t>(static_cast<size_t>(end - begin), capacity - 1);
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

// Each part is cut to its _MAX_ size, so a long path never writes past the caller's buffers.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    const char* p = path;
    const char* end = path + std::strlen(path);
    const char* drive_end = p;
    if (end - p >= 2 && p[1] == ':') drive_end = p + 2;
    const char* name = drive_end;
    for (const char* c = drive_end; c < end; ++c) {
        if (*c == '\\' || *c == '/') name = c + 1;
    }
    const char* dot = end;
    for (const char* c = name; c < end; ++c) {
        if (*c == '.') dot = c;
    }
    copy_part(drive, _MAX_DRIVE, p, drive_end);
    copy_part(dir, _MAX_DIR, drive_end, name);
    copy_part(fname, _MAX_FNAME, name, dot);
    copy_part(ext, _MAX_EXT, dot, end);
}

static std::string module_path_override;

void win32_test_module_path(const char* path) { module_path_override = path != nullptr ? path : ""; }

DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
    if (module != nullptr && module != GetModuleHandleA(nullptr)) return 0;
    if (!module_path_override.empty()) return copy_windows_path(module_path_override, path, size);
    char target[4096];
    ssize_t n = readlink("/proc/self/exe", target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return 0;
    return copy_windows_path(std::string(target, static_cast<size_t>(n)), path, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    return chdir(win32_unix_path(path).c_str()) == 0 ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (mkdir(win32_unix_path(path).c_str(), 0777) == 0) return TRUE;
    switch (errno) {
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case ENOENT:
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case ENAMETOOLONG: SetLastError(ERROR_FILENAME_EXCED_RANGE); break;
    default: SetLastError(ERROR_ACCESS_DENIED); break;
    }
    return FALSE;
}

// Follows links, as the attributes of a path name what it leads to.
DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info;
    if (stat(win32_unix_path(path).c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// The length without the terminator when it fits, else the size needed (buffer untouched).
DWORD GetCurrentDirectoryA(DWORD size, LPSTR path) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 0;
    size_t n = std::strlen(cwd);
    if (path == nullptr || n + 1 > size) return static_cast<DWORD>(n + 1);
    return copy_windows_path(cwd, path, size);
}

static DWORD error_from_errno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Flushes a file or folder to the disk; false when that fails.
static bool sync_path(const std::string& path, int flags) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | flags);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// A rename that may not replace, on a file system without RENAME_NOREPLACE (NFS, some
// FUSE ones): a second link that fails when the name is taken, then the first one gone.
static bool moved_by_link(const std::string& from, const std::string& to, unsigned how) {
    if (how != RENAME_NOREPLACE || (errno != EINVAL && errno != ENOSYS) || link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    unlink(from.c_str());
    return true;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
    const std::string from = win32_unix_path(existing);
    const std::string to = win32_unix_path(replacement);
    struct stat target;
    if (lstat(to.c_str(), &target) == 0 && (flags & MOVEFILE_REPLACE_EXISTING) != 0 &&
        !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool through = (flags & MOVEFILE_WRITE_THROUGH) != 0;
    if (through && !sync_path(from, 0)) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    const unsigned how = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), how) != 0 && !moved_by_link(from, to, how)) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    if (through && !sync_path(folder_of(to), O_DIRECTORY)) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static bool wildcard_match(const char* pattern, const char* name) {
    // Iterative '*' matching with one backtrack point: linear in practice, never recursive.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || ascii_lower(*pattern) == ascii_lower(*name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

struct Search {
    bool used;
    std::string folder;
    std::vector<std::string> names;
    size_t next;
};

static Search searches[SEARCH_MAX];

static Search* search_find(HANDLE handle) {
    for (Search& s : searches) {
        if (s.used && handle == &s) return &s;
    }
    return nullptr;
}

static bool name_before(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = ascii_lower(a[i]);
        char y = ascii_lower(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

static void fill_found(const Search& search, const std::string& name, WIN32_FIND_DATAA* found) {
    std::memset(found, 0, sizeof *found);
    std::memcpy(found->cFileName, name.c_str(), name.size() + 1);
    std::string path = search.folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        found->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        // Reported as a link; a link to a folder also carries the folder attribute so that
        // callers skipping folders skip it too. A link loop simply fails to resolve.
        struct stat target;
        found->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
        if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            found->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        found->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        return;
    }
    found->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    uint64_t bytes = static_cast<uint64_t>(info.st_size);
    found->nFileSizeHigh = static_cast<DWORD>(bytes >> 32);
    found->nFileSizeLow = static_cast<DWORD>(bytes);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* found) {
    std::string path = win32_unix_path(pattern);
    size_t slash = path.rfind('/');
    std::string folder = folder_of(path);
    std::string name_pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_pattern.empty()) return INVALID_HANDLE_VALUE;
    const char* match = name_pattern == "*.*" ? "*" : name_pattern.c_str();

    Search* search = nullptr;
    for (Search& s : searches) {
        if (!s.used) {
            search = &s;
            break;
        }
    }
    if (search == nullptr) return INVALID_HANDLE_VALUE;

    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return INVALID_HANDLE_VALUE;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strlen(entry->d_name) >= MAX_PATH) continue;
        if (wildcard_match(match, entry->d_name)) names.push_back(entry->d_name);
    }
    closedir(dir);
    if (names.empty()) return INVALID_HANDLE_VALUE;
    std::sort(names.begin(), names.end(), name_before);

    search->used = true;
    search->folder = folder;
    search->names = std::move(names);
    search->next = 1;
    fill_found(*search, search->names[0], found);
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* found) {
    Search* search = search_find(handle);
    if (search == nullptr || search->next >= search->names.size()) return FALSE;
    fill_found(*search, search->names[search->next++], found);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    Search* search = search_find(handle);
    if (search == nullptr) return FALSE;
    search->used = false;
    search->folder.clear();
    search->names.clear();
    search->next = 0;
    return TRUE;
}
