// The per-user folder of named objects, one that no other user can create first or replace:
// $XDG_RUNTIME_DIR when it is a safe folder of this user, else <home>/.pakro-runtime (home
// from $HOME, else the password database), made 0700. A folder is safe when this user owns
// it, nobody else has any access to it, and every folder above it belongs to this user or
// root and is writable by nobody else unless sticky (as /tmp is: others cannot rename or
// remove what is ours there). When neither can be had, standard error says so once and
// every named object fails as a failed create does.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_kernel.h"

static bool trusted_above(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Every folder from path's parent up to the root can be changed only by this user or root.
static bool chain_trusted(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1) {
        size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 || !trusted_above(st)) return false;
    }
    return true;
}

// The real path of a folder that is safe as described above, or empty.
static std::string safe_folder(const char* path) {
    char real[PATH_MAX];
    struct stat st;
    if (path == nullptr || path[0] != '/' || realpath(path, real) == nullptr) return {};
    if (lstat(real, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0 || !chain_trusted(real)) {
        return {};
    }
    return real;
}

static std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* user = getpwuid(geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string kernel_objects_folder() {
    std::string folder = safe_folder(std::getenv("XDG_RUNTIME_DIR"));
    if (!folder.empty()) return folder;
    char home[PATH_MAX];
    const std::string given = home_folder();
    struct stat st;
    // The home folder must let nobody else make or swap the folder inside it.
    if (!given.empty() && realpath(given.c_str(), home) != nullptr && lstat(home, &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        chain_trusted(home)) {
        const std::string inside = std::string(home) + (home[1] != '\0' ? "/" : "") + ".pakro-runtime";
        mkdir(inside.c_str(), 0700);
        folder = safe_folder(inside.c_str());
        if (!folder.empty()) return folder;
    }
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "pakro: no private folder for named objects (XDG_RUNTIME_DIR is not a folder of "
                     "this user only, and %s/.pakro-runtime cannot be made one); named objects, the "
                     "single-instance guard among them, are unavailable\n",
                     given.empty() ? "the home folder" : given.c_str());
    }
    return {};
}
