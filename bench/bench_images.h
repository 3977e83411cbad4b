// Large sample images for the benchmarks, made once in a private temporary folder that is
// removed at exit: a 4000 x 3000 JPEG (a photograph stand-in) and a 2000 x 2000 RGBA PNG.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_images {

inline void write_whole(const std::string& path, const unsigned char* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// A photograph stand-in: gradients, a coarse pattern and a little noise.
inline uint8_t sample(int x, int y, int c, uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    // Bits 16 to 18 of the state, giving 0 to 7; the lowest bits of such a generator repeat after
    // very few steps.
    int noise = static_cast<int>((*seed >> 16) & 7);
    // Red rises every 16 columns and green every 12 rows; blue adds 96 in alternate 64-pixel cells
    // to a diagonal ramp. At x = 64, y = 0 blue is 96 + 2 = 98 before noise.
    int v = c == 0 ? x / 16 : c == 1 ? y / 12 : ((x / 64 + y / 64) % 2) * 96 + (x + y) / 32;
    // Sums wrap: x = 3999 gives red 249, and noise 7 makes 256, stored as 0.
    return static_cast<uint8_t>((v + noise) & 0xFF);
}

inline void write_jpeg(const std::string& path, int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from null, libjpeg allocates and enlarges the buffer itself. Pointer and size are
    // final only after jpeg_finish_compress, and freeing the buffer is left to this function.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    uint32_t seed = 1;
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) row[3 * x + c] = sample(x, y, c, &seed);
        }
        unsigned char* rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    write_whole(path, buffer, size);
    std::free(buffer);
}

inline void write_png(const std::string& path, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    // A fixed seed gives the same pixels on every run.
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) row[4 * x + c] = sample(x, y, c, &seed);
            // Opaque in alternate 50-pixel cells, elsewhere the low byte of x: on row 0, x = 60
            // gives 255 and x = 20 gives 20.
            row[4 * x + 3] = static_cast<png_byte>(((x / 50 + y / 50) % 2) != 0 ? 255 : x & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The two files, made once in a private temporary folder that is removed at exit.
struct Files {
    std::string dir;
    std::string jpeg;
    std::string png;
    Files() {
        std::string base = std::filesystem::temp_directory_path().string() + "/pakro-bench-XXXXXX";
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        // mkdtemp rewrites the X's in place, so it needs a writable, terminated copy. On failure
        // all three strings stay empty and no image is written.
        if (mkdtemp(name.data()) == nullptr) return;
        dir = name.data();
        jpeg = dir + "/picture.jpg";
        png = dir + "/material.png";
        write_jpeg(jpeg, 4000, 3000);
        write_png(png, 2000, 2000);
    }
    ~Files() {
        std::error_code ignored;
        // An empty name means no folder was made. The error code keeps a failed removal from
        // throwing out of the destructor.
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

inline const Files& files() {
    // Built on the first call and shared by later ones; its destructor runs at normal exit.
    static Files made;
    return made;
}

}  // namespace bench_images
