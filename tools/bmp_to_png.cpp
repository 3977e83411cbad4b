// Converts a screenshot, the uncompressed 24-bit bottom-up BMP that the screenshot writer
// makes, into an RGB PNG; the README's pictures under docs/images/ are made this way.
// Usage: pakro-bmp2png IN.bmp OUT.png
// Anything but a 24-bit uncompressed BMP whose rows are all in the file is refused with a
// message and exit code 1, before any pixel memory is taken; sides are limited to 16384.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int64_t SIDE_MAX = 16384;
constexpr size_t HEADERS_SIZE = 54;

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint32_t le16(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

// The image as top-down RGB rows; an empty string says why it was refused.
std::string bmp_to_rgb(const std::string& bmp, int* width, int* height, std::vector<uint8_t>* rgb) {
    if (bmp.size() < HEADERS_SIZE || bmp[0] != 'B' || bmp[1] != 'M') return "not a BMP file";
    const int64_t w = static_cast<int32_t>(le32(bmp, 18));
    const int64_t h = static_cast<int32_t>(le32(bmp, 22));
    if (le16(bmp, 28) != 24 || le32(bmp, 30) != 0) return "not an uncompressed 24-bit BMP";
    // A negative height would mean top-down rows, which the screenshot writer never makes.
    if (w < 1 || h < 1 || w > SIDE_MAX || h > SIDE_MAX) return "image size out of range";
    const uint64_t row = (static_cast<uint64_t>(w) * 3 + 3) / 4 * 4;
    const uint64_t offset = le32(bmp, 10);
    if (offset < HEADERS_SIZE || offset + row * static_cast<uint64_t>(h) > bmp.size()) return "the file ends inside its rows";
    rgb->assign(static_cast<size_t>(w * h * 3), 0);
    for (int64_t y = 0; y < h; ++y) {
        const size_t from = static_cast<size_t>(offset + row * static_cast<uint64_t>(h - 1 - y));
        uint8_t* to = rgb->data() + static_cast<size_t>(y * w * 3);
        for (int64_t x = 0; x < w; ++x) {
            const size_t p = from + static_cast<size_t>(x) * 3;
            to[x * 3 + 0] = static_cast<uint8_t>(bmp[p + 2]);
            to[x * 3 + 1] = static_cast<uint8_t>(bmp[p + 1]);
            to[x * 3 + 2] = static_cast<uint8_t>(bmp[p]);
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pakro-bmp2png IN.bmp OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pakro-bmp2png: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const std::string refused = bmp_to_rgb(bmp, &width, &height, &rgb);
    if (!refused.empty()) {
        std::fprintf(stderr, "pakro-bmp2png: %s: %s\n", argv[1], refused.c_str());
        return 1;
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[2], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "pakro-bmp2png: cannot write %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
