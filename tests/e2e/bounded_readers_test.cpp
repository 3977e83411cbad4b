// Small inputs that once cost each reader seconds to minutes or gigabytes, one row each:
// every input is made here, then read in a process of its own (this test program run again
// with PAKRO_BOUNDED_ROW naming the row), which must report the row's result within the
// row's bounds on the work and memory it may use: the processor time the reading process
// used (user and system, the work done: waiting for the machine counts nothing) and its
// peak resident memory above that of a process that reads nothing. Then the files that
// are not files: a FIFO as the settings file or as the next screenshot must not hold the
// program.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_test.h"
#include "platform/d3dx9/d3dx9.h"
#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "tests/e2e/e2e_support.h"
#include "util/var_store.h"

namespace {

constexpr const char* ROW_ROLE = "PAKRO_BOUNDED_ROW";
constexpr const char* ROW_INPUT = "PAKRO_BOUNDED_INPUT";

// Joins pieces by appending (GCC 12 misreports "literal" + string at -O3).
std::string cat(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& p : pieces) out.append(p);
    return out;
}

std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string pack_chunk(uint32_t tag, const std::string& body) {
    return le32(tag ^ PACK_KEY) + le32(static_cast<uint32_t>(body.size())) + body;
}

// A crop chunk of `repeats` records for each name, all on texture "t"; the records of one
// name share its text.
std::string crop_chunk(const std::vector<std::string>& names, uint32_t repeats) {
    const uint32_t count = static_cast<uint32_t>(names.size()) * repeats;
    std::string records, texts("t\0", 2);
    const uint32_t texts_at = 4 + 32 * count;
    for (const std::string& name : names) {
        const uint32_t name_at = texts_at + static_cast<uint32_t>(texts.size());
        texts += name;
        texts.push_back('\0');
        const std::string record = le32(name_at) + le32(texts_at) + le32(name_hash(name.c_str())) +
                                   std::string(20, '\0');
        for (uint32_t i = 0; i < repeats; ++i) records += record;
    }
    return pack_chunk(PACK_TAG_CROP, le32(count) + records + texts);
}

// A 1 x 1 24-bit BMP.
std::string bmp_pixel() {
    return "BM" + le32(58) + le32(0) + le32(54) + le32(40) + le32(1) + le32(1) +
           std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0') + std::string("\x10\x20\x30\x00", 4);
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

// A 1 x 1 grey PNG with extra chunks before its image data.
std::string png_with(const std::string& extra) {
    const std::string pixel("\x00\x80", 2);  // filter 0, grey 128
    uLongf size = compressBound(pixel.size());
    std::string idat(size, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(pixel.data()),
             pixel.size());
    idat.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5)) + extra +
           png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// A 64 x 48 RGB PNG whose zlib stream goes on after the image with `surplus` zeros (a
// multiple of 1 MiB) and then ends, checksum and all. The zeros cost no deflating here: a
// piece deflated after 32 KiB of zeros (the whole window) decodes to the same zeros after
// any other such piece, so one piece is repeated.
std::string png_surplus_zeros(uint64_t surplus) {
    constexpr uInt PIECE = 1u << 20;
    std::string rows;
    for (int y = 0; y < 48; ++y) {
        rows.push_back('\0');  // filter none
        for (int x = 0; x < 64; ++x) rows += {static_cast<char>(x * 4), static_cast<char>(y * 5), '\x40'};
    }
    z_stream z{};
    deflateInit(&z, 9);
    auto deflate_flushed = [&z](const std::string& in) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            char buffer[1 << 16];
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, Z_SYNC_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    const std::string zeros(PIECE, '\0');
    std::string stream = deflate_flushed(rows);
    stream += deflate_flushed(zeros);
    const std::string piece = deflate_flushed(zeros);
    deflateEnd(&z);
    for (uint64_t made = PIECE; made < surplus; made += PIECE) stream += piece;
    // A last, empty block; then the checksum, the zeros' part of it by their count alone.
    const uLong rows_adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()),
                                     static_cast<uInt>(rows.size()));
    const uLong zeros_adler = ((surplus % 65521) << 16) | 1;
    stream += std::string("\x03\x00", 2) +
              be32(static_cast<uint32_t>(adler32_combine64(rows_adler, zeros_adler, static_cast<z_off64_t>(surplus))));
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                      png_chunk("IHDR", be32(64) + be32(48) + std::string("\x08\x02\x00\x00\x00", 5));
    for (size_t at = 0; at < stream.size(); at += PIECE) png += png_chunk("IDAT", stream.substr(at, PIECE));
    return png + png_chunk("IEND", "");
}

// MSB-first bits of JPEG entropy-coded data, with 0xFF bytes stuffed.
struct JpegBits {
    std::string out;
    uint32_t acc = 0;
    int used = 0;
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((bits >> i) & 1u);
            if (++used == 8) flush_byte();
        }
    }
    void flush_byte() {
        out.push_back(static_cast<char>(acc));
        if ((acc & 0xFF) == 0xFF) out.push_back('\0');
        acc = 0;
        used = 0;
    }
    std::string finish() {
        while (used != 0) put(1, 1);
        return out;
    }
};

// A progressive JPEG of side x side pixels in one (greyscale) or three (colour, none
// subsampled) components whose scans are all valid and all but empty: a DC scan of zero
// differences over every component, then AC scans of one component and one band each,
// first at a precision of 7 bits and refined bit by bit, each a run of EOB codes over
// every block.
std::string jpeg_many_scans(uint32_t side, int scans, int components = 1) {
    const uint32_t blocks = (side / 8) * (side / 8);
    auto segment = [](uint8_t marker, const std::string& body) {
        return std::string{'\xFF', static_cast<char>(marker),
                           static_cast<char>((body.size() + 2) >> 8), static_cast<char>(body.size() + 2)} +
               body;
    };
    std::string jpeg("\xFF\xD8", 2);
    jpeg += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame = std::string("\x08", 1) + static_cast<char>(side >> 8) + static_cast<char>(side) +
                        static_cast<char>(side >> 8) + static_cast<char>(side) + static_cast<char>(components);
    for (int c = 1; c <= components; ++c) frame += std::string{static_cast<char>(c), '\x11', '\0'};
    jpeg += segment(0xC2, frame);
    // DC: one code, "0", for a difference of category 0. AC: the fifteen EOB run codes
    // (EOB0 to EOB14), each four bits long: code n is n.
    std::string dc_counts(16, '\0');
    dc_counts[0] = 1;
    jpeg += segment(0xC4, std::string(1, '\x00') + dc_counts + std::string(1, '\0'));
    std::string ac_counts(16, '\0');
    ac_counts[3] = 15;
    std::string ac_symbols;
    for (int n = 0; n < 15; ++n) ac_symbols.push_back(static_cast<char>(n << 4));
    jpeg += segment(0xC4, std::string(1, '\x10') + ac_counts + ac_symbols);

    // A scan of the given components (ids from 1), spectral band and precision.
    auto scan = [&](int first, int count, uint8_t ss, uint8_t se, uint8_t ah, uint8_t al) {
        std::string header(1, static_cast<char>(count));
        for (int c = first; c < first + count; ++c) header += std::string{static_cast<char>(c), '\0'};
        jpeg += segment(0xDA, header + static_cast<char>(ss) + static_cast<char>(se) +
                                  static_cast<char>((ah << 4) | al));
        JpegBits bits;
        if (ss == 0) {
            for (uint32_t b = 0; b < blocks * static_cast<uint32_t>(count); ++b) bits.put(0, 1);
        } else {
            for (uint32_t left = blocks; left > 0;) {
                const uint32_t run = std::min<uint32_t>(left, 32767);
                int n = 0;
                while ((run >> (n + 1)) != 0) ++n;
                bits.put(static_cast<uint32_t>(n), 4);
                bits.put(run - (1u << n), n);
                left -= run;
            }
        }
        jpeg += bits.finish();
    };
    scan(1, components, 0, 0, 0, 0);
    int made = 1;
    for (uint8_t band = 1; band <= 63 && made < scans; ++band) {
        for (int al = 7; al >= 0 && made < scans; --al) {
            for (int c = 1; c <= components && made < scans; ++c, ++made) {
                scan(c, 1, band, band, al == 7 ? 0 : static_cast<uint8_t>(al + 1), static_cast<uint8_t>(al));
            }
        }
    }
    return jpeg + std::string("\xFF\xD9", 2);
}

// ---- What the reading process does, by row ----

IDirect3DDevice9* reader_device() {
    IDirect3DDevice9* device = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
    graphics_state().device = device;
    texture_registry_init();
    return device;
}

std::string read_pack(const std::string& path) {
    reader_device();
    texture_pack_read(path.c_str(), PACK_KEY);
    int crops = 0;
    for (const CropEntry* c = texture_registry().crops; c != nullptr; c = c->next) ++crops;
    return cat({"textures=", std::to_string(texture_registry().count), " crops=", std::to_string(crops)});
}

std::string read_image(const std::string& path) {
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExA(reader_device(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_FILTER_NONE,
                                              0, nullptr, nullptr, &texture);
    return hr == D3D_OK ? "loaded" : "refused";
}

std::string read_variables(const std::string& path) {
    var_store_load(path.c_str(), nullptr, 0);
    int count = 0;
    for (const Variable* v = var_store().first; v != nullptr; v = v->next) ++count;
    return cat({"variables=", std::to_string(count)});
}

std::string read_nothing(const std::string&) { return "nothing"; }

struct Row {
    const char* label;
    std::string (*make)();  // the input's bytes; empty for rows that make a sparse file
    std::string (*read)(const std::string& path);
    const char* result;     // what the reading process reports
    double cpu_seconds;     // bound on its processor time
    long memory_mb;         // bound on its peak resident memory above an idle reader's
};

const Row ROWS[] = {
    // Once: 2.0 GB resident, 1.8 s (every record copied the text).
    {"2,000 crops on one text of 512 KB", [] { return crop_chunk({std::string(512 << 10, 'n')}, 2000); },
     read_pack, "textures=0 crops=0", 1.0, 64},
    // As many crops on texts of the longest length load, sharing the chunk's copy.
    {"2,000 crops on one text of 255 characters", [] { return crop_chunk({std::string(CROP_TEXT_MAX, 'n')}, 2000); },
     read_pack, "textures=0 crops=2000", 1.0, 64},
    // Once: 19.9 s (each chunk inflated to 8 MB).
    {"PNG with 1,000 zTXt chunks of 8 MB inflated",
     [] {
         std::string zeros(8 << 20, '\0');
         uLongf size = compressBound(zeros.size());
         std::string packed(size, '\0');
         compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
                   zeros.size(), 9);
         packed.resize(size);
         const std::string chunk = png_chunk("zTXt", std::string("k\0\0", 3) + packed);
         std::string chunks;
         for (int i = 0; i < 1000; ++i) chunks += chunk;
         return png_with(chunks);
     },
     read_image, "loaded", 1.0, 64},
    // Once: 20 s (the surplus inflated to its end).
    {"PNG 64 x 48 with 8 GiB of surplus zeros", [] { return png_surplus_zeros(uint64_t{8} << 30); }, read_image,
     "loaded", 1.0, 64},
    // Once: 7.4 s and 416 MB.
    {"progressive JPEG 8192 x 8192 of 500 scans", [] { return jpeg_many_scans(8192, 500); }, read_image, "refused", 1.0, 64},
    // The same scans over a small image are within the budget, and decode.
    {"progressive JPEG 512 x 512 of 500 scans", [] { return jpeg_many_scans(512, 500); }, read_image, "loaded", 1.0, 64},
    // Once: refused after 7.1 s at 8192 x 8192; one scan more than the limit is refused unread.
    {"progressive JPEG 512 x 512 of 501 scans", [] { return jpeg_many_scans(512, 501); }, read_image, "refused", 1.0, 64},
    // Every component's blocks count: in colour, 300 scans over 2048 x 2048 are beyond the
    // budget (over the first component alone they would not be), over 1024 x 1024 within it.
    {"progressive colour JPEG 2048 x 2048 of 300 scans", [] { return jpeg_many_scans(2048, 300, 3); }, read_image,
     "refused", 1.0, 64},
    {"progressive colour JPEG 1024 x 1024 of 300 scans", [] { return jpeg_many_scans(1024, 300, 3); }, read_image,
     "loaded", 1.0, 64},
    // Once: 16.4 s (a walk to the tail per crop).
    {"100,000 crops", [] {
         std::vector<std::string> names;
         for (int i = 0; i < 100000; ++i) names.push_back(cat({"c", std::to_string(i)}));
         return crop_chunk(names, 1);
     },
     read_pack, "textures=0 crops=100000", 1.0, 128},
    // Once: 9.8 s.
    {"20,000 textures",
     [] {
         std::string data = bmp_pixel();
         pack_scramble(reinterpret_cast<uint8_t*>(data.data()), data.size(), PACK_KEY);
         std::string pack;
         for (int i = 0; i < 20000; ++i) {
             const std::string name = cat({"t", std::to_string(i)});
             const uint32_t data_at = static_cast<uint32_t>(12 + name.size() + 1);
             pack += pack_chunk(PACK_TAG_TEXTURE, le32(12) + le32(data_at) + le32(static_cast<uint32_t>(data.size())) +
                                                      name + std::string(1, '\0') + data);
         }
         return pack;
     },
     read_pack, "textures=20000 crops=0", 3.0, 256},
    // Once: 35.9 s (a linear lookup per variable).
    {"variable file of 100,000 variables",
     [] {
         std::string file;
         for (int i = 0; i < 100000; ++i) file += cat({"v", std::to_string(i), "\t0\t", std::to_string(i), "\n"});
         return file;
     },
     read_variables, "variables=100000", 1.5, 128},
    // Once: 4.2 GB resident, 8.7 s. The file is made sparse by the test.
    {"sparse pack of 4 GiB", [] { return std::string(); }, read_pack, "textures=0 crops=0", 1.0, 64},
};

// The peak resident memory of this process in kB (since it started its program: a count
// that a fork would carry over from the parent is not in it).
long peak_resident_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    if (f != nullptr) std::fclose(f);
    return kb;
}

// In a reading process: reads its row's input, prints the result and its peak memory,
// and ends.
int run_row_role() {
    const char* role = std::getenv(ROW_ROLE);
    if (role == nullptr) return 0;
    const std::string input = std::getenv(ROW_INPUT);
    const int index = std::atoi(role);
    const std::string got = index < 0 ? read_nothing(input) : ROWS[index].read(input);
    std::printf("%s\n%ld\n", got.c_str(), peak_resident_kb());
    std::fflush(stdout);
    std::_Exit(0);
}

const int g_row_role = run_row_role();

struct Reading {
    std::string result;
    double cpu_seconds = 0;
    double elapsed_seconds = 0;  // printed only
    long peak_mb = 0;
};

// Runs this program as the reader of row index (-1: an idle reader) over the input.
Reading read_in_child(int index, const std::string& input, const std::string& out) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        std::freopen(out.c_str(), "w", stdout);
        setenv(ROW_ROLE, std::to_string(index).c_str(), 1);
        setenv(ROW_INPUT, input.c_str(), 1);
        execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Reading r;
    r.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string printed = test::read_file(out);
    const size_t line_end = printed.find('\n');
    r.result = printed.substr(0, line_end);
    r.peak_mb = line_end == std::string::npos ? -1 : std::atol(printed.c_str() + line_end + 1) / 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.result += " (ended badly)";
    r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return r;
}

TEST(BoundedReaders, CostlyInputsFailOrLoadWithinTheirBounds) {
    test::TempDir dir;
    const Reading idle = read_in_child(-1, "", dir.file("idle.out"));
    ASSERT_EQ(idle.result, "nothing");
    for (size_t i = 0; i < sizeof ROWS / sizeof ROWS[0]; ++i) {
        const Row& row = ROWS[i];
        SCOPED_TRACE(row.label);
        const std::string input = dir.file(cat({"input", std::to_string(i)}));
        const std::string bytes = row.make();
        if (bytes.empty()) {
            // A texture chunk whose body is all the rest of the file.
            test::write_file(input, le32(PACK_TAG_TEXTURE ^ PACK_KEY) + le32(0xFFFFFFF0u));
            ASSERT_EQ(truncate(input.c_str(), off_t{4} << 30), 0);
        } else {
            test::write_file(input, bytes);
        }
        const Reading r = read_in_child(static_cast<int>(i), input, dir.file("row.out"));
        EXPECT_EQ(r.result, row.result);
        EXPECT_LE(r.cpu_seconds, row.cpu_seconds);
        EXPECT_LE(r.peak_mb - idle.peak_mb, row.memory_mb);
        std::printf("[ row      ] %-45s %10zu bytes  %-24s %6.3f s processor %6.3f s elapsed %5ld MB peak (+%ld)\n",
                    row.label, bytes.empty() ? size_t{4} << 30 : bytes.size(), r.result.c_str(), r.cpu_seconds,
                    r.elapsed_seconds, r.peak_mb, r.peak_mb - idle.peak_mb);
        std::remove(input.c_str());
    }
}

// A FIFO as KESTOR.TXT (nobody writes to it) is no settings file: the program starts with
// the defaults and plays. A FIFO named like the next screenshot is never opened: it is
// passed over, as any name taken is, and the shots take the numbers after it.
TEST(BoundedReaders, FifosInPlaceOfFilesDoNotHoldTheProgram) {
    test::TempDir start, shots, runtime;
    ASSERT_EQ(mkfifo(start.file("KESTOR.TXT").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(shots.file("vv000000.bmp").c_str(), 0600), 0);
    test::ProcessOptions options;
    options.cwd = start.path();
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime.path()}};
    options.timeout_ms = 60000;
    test::ProcessResult r = test::run_process({test::exe_path(), "--frames", "3", "--screenshot-at", "1,2",
                                               "--screenshot-dir", shots.path(), "--no-frame-limit"},
                                              options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    test::Image shot;
    EXPECT_TRUE(test::bmp_read(shots.file("vv000001.bmp"), &shot));
    EXPECT_EQ(shot.width, 800);  // the default width: the FIFO gave no settings
    EXPECT_TRUE(test::bmp_read(shots.file("vv000002.bmp"), &shot));
    struct stat st {};
    ASSERT_EQ(lstat(shots.file("vv000000.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
