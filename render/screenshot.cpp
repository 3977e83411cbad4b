// Screenshots: the next free "vv%06d.bmp" in a directory, an uncompressed 24-bit
// bottom-up BMP of a 32-bit render target, written by the frame before EndScene. The
// shot counter only grows for the whole run. The header describes the rows written, which
// are the locked surface's own, so a file never contradicts its pixels whatever screen
// size was configured. Both working buffers are sized from the surface, so no surface
// size can read or write outside them; a path that does not fit the 260-byte path area is
// not written. A shot is written whole or not at all: into a file of its own made under a
// temporary name "vv-NNNNN.tmp" (exclusively, so never through a link or over anything),
// then renamed to the first free number without replacing anything, so a name taken by
// anything at all (a file of any kind, a folder, a link, another copy's shot) is passed
// over. The temporary file is removed on every failure, and by the signal path if it
// ends the process during the shot.
#include "render/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/graphics.h"

#define SCREENSHOT_PATH_SIZE 260
#define BMP_HEADER_SIZE 54
#define BMP_PELS_PER_METER 11800
// Temporary names "vv-00000.tmp" to "vv-99999.tmp"; a shot tries this many of them.
#define TEMPORARY_NAMES 100000
#define TEMPORARY_TRIES 100

static int32_t shot_counter;
static char written_path[SCREENSHOT_PATH_SIZE];

void screenshot_request(const char* directory) {
    GraphicsState& g = graphics_state();
    std::snprintf(g.screenshot_dir, sizeof g.screenshot_dir, "%s", directory);
    g.screenshot_pending = 1;
}

static void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

static void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

static uint32_t padded_row(uint32_t width) { return (width * 3 + 3) / 4 * 4; }

// The 14-byte file header and the 40-byte info header of width x height bottom-up rows.
static void bmp_headers(uint8_t* h, uint32_t width, uint32_t height) {
    std::memset(h, 0, BMP_HEADER_SIZE);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, padded_row(width) * height + BMP_HEADER_SIZE);
    put32(h + 10, BMP_HEADER_SIZE);
    put32(h + 14, 40);
    put32(h + 18, width);
    put32(h + 22, height);
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 38, BMP_PELS_PER_METER);
    put32(h + 42, BMP_PELS_PER_METER);
}

// Formats the path of shot number n; false when it does not fit the path area.
static bool shot_path(char* path, const char* directory, int32_t n) {
    int length = std::snprintf(path, SCREENSHOT_PATH_SIZE, "%s/vv%06d.bmp", directory, n);
    return length > 0 && length < SCREENSHOT_PATH_SIZE;
}

// Makes a new file under the first free temporary name from one that depends on the
// process, so that copies sharing the directory seldom meet; none when no name is free.
// The names are as long as a shot's, so they fit the path area whenever a shot's does.
static FILE* temporary_create(char* path, const char* directory) {
    const DWORD start = GetCurrentProcessId();
    for (DWORD i = 0; i < TEMPORARY_TRIES; ++i) {
        const unsigned long n = static_cast<unsigned long>((start + i) % TEMPORARY_NAMES);
        const int length = std::snprintf(path, SCREENSHOT_PATH_SIZE, "%s/vv-%05lu.tmp", directory, n);
        if (length <= 0 || length >= SCREENSHOT_PATH_SIZE) return nullptr;
        if (FILE* file = crt::fopen(path, "wbx")) return file;
    }
    return nullptr;
}

// Writes the headers and the rows of the locked surface, bottom row first; false when any
// of it could not be written (no memory for the buffers, a full disk, the file-size limit).
static bool bmp_write(FILE* out, const D3DLOCKED_RECT& locked, size_t width, size_t height) {
    const size_t pitch = static_cast<size_t>(locked.Pitch);
    const size_t row = padded_row(static_cast<uint32_t>(width));
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> copy;
    try {
        copy.assign(static_cast<const uint8_t*>(locked.pBits),
                    static_cast<const uint8_t*>(locked.pBits) + height * pitch);
        pixels.assign(row * height, 0);
    } catch (const std::exception&) {
        return false;
    }
    uint8_t header[BMP_HEADER_SIZE];
    bmp_headers(header, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return false;
    for (size_t i = 0; i < height; ++i) {
        const uint8_t* src = copy.data() + (height - 1 - i) * pitch;
        uint8_t* dst = pixels.data() + i * row;
        for (size_t x = 0; x < width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
}

// Renames the written file to the first number from the counter whose name is free, and
// moves the counter past it; false when no name fits or the rename fails for another
// reason than a taken name.
static bool shot_place(const char* temporary, char* path, const char* directory) {
    for (int32_t number = shot_counter;; ++number) {
        if (!shot_path(path, directory, number)) return false;
        shot_counter = number + 1;
        if (MoveFileExA(temporary, path, 0)) return true;
        // A folder in the way may be reported as a denied access.
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
            return false;
        }
    }
}

const char* screenshot_written() { return written_path; }

void screenshot_write(IDirect3DSurface9* surface, const char* directory) {
    written_path[0] = '\0';
    if (surface == nullptr) return;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc))) return;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return;
    D3DLOCKED_RECT locked;
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != 0) return;
    // Rows shorter than their pixels would make the conversion read past the copy.
    const size_t width = desc.Width;
    const size_t height = desc.Height;
    if (locked.Pitch < 0 || static_cast<size_t>(locked.Pitch) < width * 4 || width > 0x3FFFFFFF) {
        surface->UnlockRect();
        return;
    }
    char path[SCREENSHOT_PATH_SIZE];
    char temporary[SCREENSHOT_PATH_SIZE];
    FILE* out = nullptr;
    if (!shot_path(path, directory, shot_counter)) {
        ++shot_counter;
    } else if ((out = temporary_create(temporary, directory)) == nullptr) {
        ++shot_counter;  // the number is used, as for a file that cannot be created
    }
    if (out != nullptr) {
        crt::remove_at_forced_exit(temporary);
        const bool whole = bmp_write(out, locked, width, height);
        if (std::fclose(out) == 0 && whole && shot_place(temporary, path, directory)) {
            std::memcpy(written_path, path, sizeof written_path);
        } else {
            crt::remove(temporary);
        }
        crt::remove_at_forced_exit(nullptr);
    }
    surface->UnlockRect();
}
