// Generates the project's sample data: the material data/sozai/frame.png (an ornate gilt
// frame around a transparent window with a soft edge) and the picture
// data/picture/sampledata.jpg (a colourful evening landscape with balloons and flowers,
// full of lines and small detail so that stretching and rotation show), both 1024 x 768,
// the 4:3 of the default screen; and the image of the sample texture pack,
// tools/sample_pack/icons.png (a play and a stop button side by side, 64 x 32); and the
// texture of the hello example, examples/hello/data/hello.png (four coloured squares,
// 64 x 64).
// Everything is computed from fixed seeds, so a run always writes the same pixels.
// Usage: pakro_sample_data ROOT   (the project root, which holds data/ and tools/)
#include <cstddef>
#include <cstdio>
// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Paints four images in memory and writes them out, three through libpng and one through libjpeg.
// Each make_ function returns a tightly packed byte buffer that main hands straight to a writer,
// and the size given to the writer has to match that buffer. The frame is built as maps of height,
// window distance and surface kind, which a second pass lights. The landscape is painted back to
// front in float colours and becomes bytes only at the end. The functions share no mutable state:
// random values come from local generators with constant seeds, so the order of the draws decides
// the pixels.
constexpr int WIDTH = 1024;
// The layouts below mix values derived from this size with absolute pixel positions such as
// HORIZON and SUN_X, so changing the size does not rescale the picture.
constexpr int HEIGHT = 768;
constexpr float PI = 3.14159265f;

// Components are nominally 0 to 1, but sums of light may go above 1 on the way; to_byte clamps
// them at the end.
struct Color {
    float r, g, b;
};

Color operator*(Color c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// t is not clamped, so a caller has to keep it within 0 to 1 or the result runs past a or b.
Color mix(Color a, Color b, float t) { return a * (1.0f - t) + b * t; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// The edges may be given in descending order to get a falling ramp: smoothstep(58, 56, 57)
// computes t = -1 / -2 = 0.5 and returns 0.5. Equal edges would divide by zero.
float smoothstep(float edge0, float edge1, float v) {
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// A small deterministic generator (xorshift32).
struct Random {
    // Must start nonzero: shifts and xors of zero give zero, so the sequence would stay at zero
    // for good.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24, so the largest
    // result is 16777215 / 16777216 and 1 is not reached.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float range(float low, float high) { return low + (high - low) * unit(); }
};

// Smooth 1-D noise from a fixed lattice of random values, summed over octaves.
struct Ridge {
    std::vector<float> lattice;
    explicit Ridge(uint32_t seed) {
        Random random{seed};
        lattice.resize(4096);
        for (float& v : lattice) v = random.unit();
    }
    // Blends the two lattice values around x with a smoothstep weight, so the slope is zero at
    // each lattice point and no kinks show. The modulus is one less than the lattice size so that
    // i + 1 stays in range. x must not be negative, because converting a negative float to size_t
    // is undefined.
    float octave(float x) const {
        const float cell = std::floor(x);
        const float t = x - cell;
        const size_t i = static_cast<size_t>(cell) % (lattice.size() - 1);
        const float s = t * t * (3.0f - 2.0f * t);
        return lattice[i] * (1.0f - s) + lattice[i + 1] * s;
    }
    // Five octaves, each half as strong and twice as fine as the one before. The amplitudes add up
    // to 0.96875, so the result lies from 0 to just under 0.97. The offset of 17 per octave makes
    // each read a different stretch of the lattice, otherwise all would start from the same entry
    // at x = 0.
    float at(float x) const {
        float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f;
        for (int k = 0; k < 5; ++k) {
            sum += amplitude * octave(x * frequency + 17.0f * static_cast<float>(k));
            amplitude *= 0.5f;
            frequency *= 2.0f;
        }
        return sum;
    }
};

// Signed distance to a rounded rectangle centred at (cx, cy); negative inside.
float rounded_rect_distance(float x, float y, float cx, float cy, float half_w, float half_h,
                            float radius) {
    // Folding by fabs reduces the four corners to one, and the box is shrunk by the radius, which
    // is subtracted again at the end. With half sizes of 15 and radius 6, a point 15 to the right
    // of the centre has qx = 6 and qy = -9, which gives 6 + 0 - 6 = 0, exactly on the edge; the
    // centre itself gives -9 - 6 = -15.
    const float qx = std::fabs(x - cx) - (half_w - radius);
    const float qy = std::fabs(y - cy) - (half_h - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// rgba must hold at least width * height * 4 bytes, rows from the top without padding; this is not
// checked. The default size fits only the frame, so smaller images have to pass their own.
bool write_png_rgba(const std::string& path, const std::vector<uint8_t>& rgba, int width = WIDTH,
                    int height = HEIGHT) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero. It
    // has to be set before the calls below, and the branch releases both the PNG structures and
    // the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only here, so a full disk can show up as a failing fclose.
    return std::fclose(file) == 0;
}

// Expects WIDTH * HEIGHT * 3 bytes. The standard libjpeg error manager prints a message and exits
// the process on a fatal error, so false is returned only when opening or closing the file fails.
bool write_jpeg_rgb(const std::string& path, const std::vector<uint8_t>& rgb, int quality) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = WIDTH;
    cinfo.image_height = HEIGHT;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and has to come before the quality and coding
    // options, since it resets them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Computes Huffman tables for this image instead of using the standard ones, which makes the
    // file smaller at the cost of an extra pass.
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library's row type is not const, though it only reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(cinfo.next_scanline) * WIDTH * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// The material: a gilt moulding (inner bead, pearl band, outer lip) lit from the top
// left, ruby jewels in the corners, and a rounded window whose edge fades over 20 pixels.
std::vector<uint8_t> make_material() {
    constexpr float CX = WIDTH / 2.0f, CY = HEIGHT / 2.0f;
    // The band between window and image edge is 96 pixels wide on the straight sides, so the
    // window spans 96 to 928 across and 96 to 672 down. PEARL_LINE counts outwards from the
    // window, 46 pixels, which is 50 from the image edge, the same depth as JEWEL_AT.
    constexpr float BORDER = 96.0f, RADIUS = 72.0f, SOFT = 10.0f;
    constexpr float HALF_W = CX - BORDER, HALF_H = CY - BORDER;
    constexpr float PEARL_LINE = 46.0f, PEARL_RADIUS = 9.0f, PEARL_STEP = 26.0f;
    constexpr float JEWEL_AT = 50.0f, JEWEL_RADIUS = 24.0f;

    const size_t count = static_cast<size_t>(WIDTH) * HEIGHT;
    // The whole relief has to be finished before any pixel is lit, because the slope at a pixel is
    // taken from its neighbours' heights.
    std::vector<float> height(count, 0.0f), window(count, 0.0f);
    std::vector<uint8_t> kind(count, 0);  // 0 gilt, 1 pearl, 2 jewel

    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // Measured at the pixel centre, hence the half; d is negative inside the window and
            // grows outwards.
            const float d = rounded_rect_distance(x + 0.5f, y + 0.5f, CX, CY, HALF_W, HALF_H, RADIUS);
            const float edge = std::min({x + 0.5f, y + 0.5f, WIDTH - x - 0.5f, HEIGHT - y - 0.5f});
            // Moulding profile across the band: a round bead at the window, a shallow
            // cove, a raised outer lip with a fillet at the outer edge.
            float h = 0.0f;
            // The bead is half an ellipse 18 pixels wide: height 0 at d = 0, 6 at d = 9 and 0
            // again at d = 18. Inside the window the root's argument would turn negative, so
            // clamp01 holds it at 0 and the surface is flat there. The lip peaks at 7 where edge
            // is 13 and drops to 4 at both of its sides, before the grooves are added.
            if (d < 18.0f) h = 6.0f * std::sqrt(clamp01(1.0f - std::pow((d - 9.0f) / 9.0f, 2.0f)));
            else if (edge > 26.0f) h = 2.0f + 1.5f * std::cos((d - 18.0f) * 0.09f);
            else h = 7.0f - 3.0f * std::pow((edge - 13.0f) / 13.0f, 2.0f);
            // Fine engraved grooves on the lip, following the outer edge.
            if (edge <= 26.0f && edge > 3.0f) h += 0.35f * std::sin(edge * 1.6f);
            const size_t i = static_cast<size_t>(y) * WIDTH + x;
            height[i] = h;
            window[i] = d;
        }
    }

    // Pearls along a rounded rectangle in the middle of the band.
    auto stamp = [&](float px, float py, float radius, float lift, float dome, uint8_t what) {
        for (int y = static_cast<int>(py - radius) - 1; y <= static_cast<int>(py + radius) + 1; ++y) {
            for (int x = static_cast<int>(px - radius) - 1; x <= static_cast<int>(px + radius) + 1; ++x) {
                if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
                const float dx = x + 0.5f - px, dy = y + 0.5f - py;
                const float r2 = radius * radius - dx * dx - dy * dy;
                if (r2 <= 0.0f) continue;
                const size_t i = static_cast<size_t>(y) * WIDTH + x;
                const float h = lift + dome * std::sqrt(r2);
                if (h > height[i]) {
                    height[i] = h;
                    kind[i] = what;
                }
            }
        }
    };
    {
        const float hw = HALF_W + PEARL_LINE, hh = HALF_H + PEARL_LINE, r = RADIUS + PEARL_LINE;
        const float straight_w = 2.0f * (hw - r), straight_h = 2.0f * (hh - r);
        const float perimeter = 2.0f * (straight_w + straight_h) + 2.0f * PI * r;
        // Rounded down to a whole number and then spread over the full perimeter, so that no odd
        // gap is left where the path closes. Here the perimeter is about 2981, which gives 114
        // pearls some 26.15 pixels apart instead of 26.
        const int pearls = static_cast<int>(perimeter / PEARL_STEP);
        for (int k = 0; k < pearls; ++k) {
            float s = perimeter * static_cast<float>(k) / static_cast<float>(pearls);
            float px, py;
            // Walk the path: top edge, top-right arc, right edge, and so on clockwise.
            const float arc = PI * r / 2.0f;
            // Finished segments are subtracted until s is the distance into the current one: s =
            // 700 passes the 688 of the top edge and leaves 12 on the first arc. The loop stops at
            // segment 7, so rounding at the end of the path cannot index past the array.
            const float segments[8] = {straight_w, arc, straight_h, arc, straight_w, arc, straight_h, arc};
            int seg = 0;
            while (seg < 7 && s > segments[seg]) s -= segments[seg++];
            // Arc length over radius gives the angle turned since the start of an arc; the
            // straight cases use s directly.
            const float a = s / r;
            switch (seg) {
            case 0: px = CX - hw + r + s; py = CY - hh; break;
            case 1: px = CX + hw - r + r * std::sin(a); py = CY - hh + r - r * std::cos(a); break;
            case 2: px = CX + hw; py = CY - hh + r + s; break;
            case 3: px = CX + hw - r + r * std::cos(a); py = CY + hh - r + r * std::sin(a); break;
            case 4: px = CX + hw - r - s; py = CY + hh; break;
            case 5: px = CX - hw + r - r * std::sin(a); py = CY + hh - r + r * std::cos(a); break;
            case 6: px = CX - hw; py = CY + hh - r - s; break;
            default: px = CX - hw + r - r * std::cos(a); py = CY - hh + r - r * std::sin(a); break;
            }
            stamp(px, py, PEARL_RADIUS, 1.0f, 1.0f, 1);
        }
    }
    const float corners[4][2] = {{JEWEL_AT, JEWEL_AT}, {WIDTH - JEWEL_AT, JEWEL_AT},
                                 {JEWEL_AT, HEIGHT - JEWEL_AT}, {WIDTH - JEWEL_AT, HEIGHT - JEWEL_AT}};
    for (const auto& c : corners) {
        stamp(c[0], c[1], JEWEL_RADIUS + 6.0f, 0.0f, 0.4f, 0);  // gilt setting
        stamp(c[0], c[1], JEWEL_RADIUS, 6.0f, 0.6f, 2);
    }

    const Color gilt = {0.80f, 0.62f, 0.24f};
    const Color pearl = {0.93f, 0.90f, 0.84f};
    const Color jewel = {0.70f, 0.06f, 0.14f};
    // Points towards the light. y grows downwards, so negative x and y mean top left. The length
    // is close to 1, and the diffuse term relies on that because it does not normalise.
    const float lx = -0.55f, ly = -0.65f, lz = 0.52f;  // light from the top left
    std::vector<uint8_t> rgba(count * 4, 0);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const size_t i = static_cast<size_t>(y) * WIDTH + x;
            // The fade is centred on the window's edge: alpha is 0 at 10 pixels inside, 0.5 on the
            // edge and 1 at 10 pixels outside.
            const float alpha = smoothstep(-SOFT, SOFT, window[i]);
            // Skipped pixels keep the zeros of the buffer, which is fully transparent black.
            if (alpha <= 0.0f) continue;
            // At the image border the missing neighbour is replaced by the pixel itself, which
            // keeps the reads in bounds.
            const int xl = std::max(x - 1, 0), xr = std::min(x + 1, WIDTH - 1);
            const int yu = std::max(y - 1, 0), yd = std::min(y + 1, HEIGHT - 1);
            const float gx = (height[static_cast<size_t>(y) * WIDTH + xr] - height[static_cast<size_t>(y) * WIDTH + xl]) * 0.5f;
            const float gy = (height[static_cast<size_t>(yd) * WIDTH + x] - height[static_cast<size_t>(yu) * WIDTH + x]) * 0.5f;
            const float norm = std::sqrt(gx * gx + gy * gy + 1.0f);
            // The normal of a height field is (-gx, -gy, 1) scaled to length 1. A flat spot gives
            // (0, 0, 1), so its diffuse term is 0.52 and its base colour is scaled by 0.30 + 1.05
            // * 0.52, about 0.85.
            const float nx = -gx / norm, ny = -gy / norm, nz = 1.0f / norm;
            const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
            // Half vector between the light and a viewer looking straight down, (0, 0, 1); a
            // highlight appears where the normal lines up with it.
            const float hx = lx, hy = ly, hz = lz + 1.0f;
            const float hn = std::sqrt(hx * hx + hy * hy + hz * hz);
            const float spec = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hn), 28.0f);
            const Color base = kind[i] == 1 ? pearl : kind[i] == 2 ? jewel : gilt;
            Color c = base * (0.30f + 1.05f * diffuse) + Color{1.0f, 0.95f, 0.8f} * (0.55f * spec);
            // The window rim falls into shadow before it fades out.
            c = c * (0.25f + 0.75f * smoothstep(-SOFT, 2.5f * SOFT, window[i]));
            uint8_t* p = &rgba[i * 4];
            p[0] = to_byte(c.r);
            p[1] = to_byte(c.g);
            p[2] = to_byte(c.b);
            // The colour is not multiplied by alpha, since PNG stores the two independently.
            p[3] = to_byte(alpha);
        }
    }
    return rgba;
}

// x and y locate the centre of the round upper part in pixels; the taper and the basket hang below
// it, down to 1.8 radii.
struct Balloon {
    float x, y, radius;
    Color stripes[3];
};

// The picture: evening sky with a low sun, three mountain ridges, a lake with the sun's
// streak and ripples, a meadow of flowers, and striped hot-air balloons.
std::vector<uint8_t> make_picture() {
    // By pixel centres, rows 0 to 469 are sky and mountains, 470 to 584 lake, and the rest meadow.
    constexpr float HORIZON = 470.0f, SHORE = 585.0f;
    constexpr float SUN_X = 690.0f, SUN_Y = 395.0f, SUN_R = 58.0f;
    const Ridge far_ridge(11), mid_ridge(23), near_ridge(37), ripples(51), wisps(67);
    std::vector<Color> image(static_cast<size_t>(WIDTH) * HEIGHT);

    // Also called for the lake with a mirrored y. with_sun = false drops only the disc and keeps
    // the glow, as the lake draws its own streak of light.
    auto sky = [&](float x, float y, bool with_sun) {
        const float t = clamp01(y / HORIZON);
        // The two gradients share the middle colour at t = 0.55, so there is no visible seam.
        Color c = t < 0.55f ? mix({0.08f, 0.10f, 0.35f}, {0.55f, 0.22f, 0.55f}, t / 0.55f)
                            : mix({0.55f, 0.22f, 0.55f}, {1.0f, 0.58f, 0.22f}, (t - 0.55f) / 0.45f);
        const float sun = std::hypot(x - SUN_X, y - SUN_Y);
        c = c + Color{1.0f, 0.7f, 0.3f} * (0.55f * std::exp(-sun / 120.0f));
        if (with_sun && sun < SUN_R) c = mix(c, {1.0f, 0.93f, 0.62f}, smoothstep(SUN_R, SUN_R - 2.0f, sun));
        // Thin banded clouds across the sun.
        const float band = std::sin(y * 0.21f + 2.0f * std::sin(x * 0.011f));
        // The middle factor has its edges reversed: clouds are at full strength down to y = 200
        // and gone at the horizon.
        const float cloud = smoothstep(0.80f, 0.98f, band) * smoothstep(HORIZON, 200.0f, y) *
                            smoothstep(0.42f, 0.62f, wisps.at(x / 90.0f + y * 0.013f));
        return mix(c, {0.95f, 0.45f, 0.55f}, 0.55f * cloud);
    };

    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            Color c;
            if (fy < HORIZON) {
                c = sky(fx, fy, true);
                // The noise stays below 0.97, so this ridge rises less than 146 pixels above the
                // horizon. The ridges are applied from far to near, each covering the one before.
                // The nearest top can fall below the horizon where its noise is under 25 / 70, and
                // the ridge is then absent from that column.
                const float far_top = HORIZON - 150.0f * far_ridge.at(fx / 140.0f);
                const float mid_top = HORIZON - 105.0f * mid_ridge.at(fx / 90.0f) + 10.0f;
                const float near_top = HORIZON - 70.0f * near_ridge.at(fx / 55.0f) + 25.0f;
                if (fy > far_top) c = mix(c, {0.62f, 0.38f, 0.62f}, 0.8f);
                if (fy > mid_top) c = mix({0.38f, 0.22f, 0.48f}, {0.30f, 0.16f, 0.40f}, (fy - mid_top) / 120.0f);
                if (fy > near_top) c = mix({0.17f, 0.20f, 0.32f}, {0.10f, 0.14f, 0.22f}, (fy - near_top) / 90.0f);
            } else if (fy < SHORE) {
                // The lake mirrors the sky, broken into ripples, with the sun's streak.
                const float depth = (fy - HORIZON) / (SHORE - HORIZON);
                // Depends on the row alone, so a whole row of the reflection shifts sideways
                // together, up to four times as far at the shore as at the horizon. The largest
                // shift to the left is 48 pixels after the factor below, and the y term in the
                // cloud noise still keeps the lattice position positive.
                const float wobble = 6.0f * (ripples.at(fy * 0.9f) - 0.5f) * (1.0f + 3.0f * depth);
                // Reflects the row about the horizon, so row position 500 shows the sky at 440,
                // darker towards the shore.
                c = sky(fx + wobble * 4.0f, 2.0f * HORIZON - fy, false) * (0.78f - 0.25f * depth);
                const float dash = std::sin(fx * (0.06f - 0.03f * depth) + ripples.at(fy * 0.7f) * 40.0f);
                c = c * (0.92f + 0.08f * dash);
                // A bell curve around the sun's column, widening from 30 pixels at the horizon to
                // 100 at the shore; the dash term then cuts it into separate glints.
                const float streak = std::exp(-std::pow((fx - SUN_X + wobble * 3.0f) / (30.0f + 70.0f * depth), 2.0f));
                c = c + Color{1.0f, 0.8f, 0.45f} * (0.75f * streak * smoothstep(0.1f, 0.9f, dash));
            } else {
                const float depth = (fy - SHORE) / (HEIGHT - SHORE);
                const float blade = std::sin(fx * 0.9f + std::sin(fy * 0.3f) * 3.0f);
                c = mix({0.16f, 0.36f, 0.12f}, {0.24f, 0.55f, 0.16f}, depth) * (0.85f + 0.15f * blade);
            }
            image[static_cast<size_t>(y) * WIDTH + x] = c;
        }
    }

    // Flowers: coloured five-petal blossoms, larger towards the bottom.
    const Color petals[6] = {{0.95f, 0.2f, 0.3f}, {1.0f, 0.85f, 0.1f}, {0.6f, 0.3f, 0.95f},
                             {1.0f, 0.55f, 0.1f}, {0.95f, 0.95f, 1.0f}, {0.2f, 0.6f, 1.0f}};
    Random random{0x5EED1234u};
    for (int k = 0; k < 900; ++k) {
        // Every flower takes its draws in the same order: y, x, petal colour, turn. Adding or
        // reordering a draw changes all the flowers after it.
        const float fy = random.range(SHORE + 4.0f, static_cast<float>(HEIGHT));
        const float fx = random.range(0.0f, static_cast<float>(WIDTH));
        // Runs from about 2 pixels at the shore to 11 at the bottom edge; halfway down it is 6.5.
        const float size = 2.0f + 9.0f * (fy - SHORE) / (HEIGHT - SHORE);
        const Color petal = petals[random.next() % 6];
        const float turn = random.range(0.0f, 2.0f * PI);
        const int reach = static_cast<int>(size) + 2;
        for (int y = static_cast<int>(fy) - reach; y <= static_cast<int>(fy) + reach; ++y) {
            for (int x = static_cast<int>(fx) - reach; x <= static_cast<int>(fx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
                const float dx = x + 0.5f - fx, dy = y + 0.5f - fy;
                const float r = std::hypot(dx, dy);
                const float a = std::atan2(dy, dx) + turn;
                // The absolute cosine of 2.5a repeats every 72 degrees, which makes five petals
                // and also matches up where atan2 jumps from PI to -PI. The outline varies between
                // 0.55 and 1 times size.
                const float shape = size * (0.55f + 0.45f * std::fabs(std::cos(2.5f * a)));
                if (r > shape + 0.5f) continue;
                Color& c = image[static_cast<size_t>(y) * WIDTH + x];
                const Color petal_lit = petal * (0.75f + 0.25f * (1.0f - r / (shape + 0.5f)));
                // The blend weight falls from 1 to 0 over the last pixel of the outline, which
                // smooths the edge.
                c = mix(c, r < size * 0.28f ? Color{1.0f, 0.8f, 0.2f} : petal_lit,
                        clamp01(shape + 0.5f - r));
            }
        }
    }

    // Balloons: teardrop envelopes with coloured gores shaded as a sphere, and baskets.
    const Balloon balloons[4] = {
        {210.0f, 170.0f, 78.0f, {{0.95f, 0.15f, 0.2f}, {1.0f, 0.85f, 0.1f}, {0.1f, 0.45f, 0.95f}}},
        {480.0f, 110.0f, 46.0f, {{0.2f, 0.8f, 0.35f}, {1.0f, 1.0f, 1.0f}, {0.95f, 0.4f, 0.1f}}},
        {850.0f, 210.0f, 62.0f, {{0.6f, 0.2f, 0.9f}, {1.0f, 0.6f, 0.75f}, {0.1f, 0.8f, 0.85f}}},
        {620.0f, 270.0f, 28.0f, {{1.0f, 0.9f, 0.2f}, {0.9f, 0.1f, 0.35f}, {1.0f, 1.0f, 1.0f}}},
    };
    for (const Balloon& b : balloons) {
        const int x0 = static_cast<int>(b.x - b.radius) - 2, x1 = static_cast<int>(b.x + b.radius) + 2;
        const int y0 = static_cast<int>(b.y - b.radius) - 2, y1 = static_cast<int>(b.y + 1.9f * b.radius);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
                // Coordinates in radii from the balloon's centre, so one set of proportions serves
                // all sizes. The circle's half-width at v = 0.3 is 0.954, where the taper takes
                // over, and it narrows to 0.18 at v = 1.35.
                const float u = (x + 0.5f - b.x) / b.radius, v = (y + 0.5f - b.y) / b.radius;
                // Half-width of the envelope at height v: a circle above, a taper below.
                const float half = v < 0.3f ? std::sqrt(std::max(0.0f, 1.0f - v * v))
                                            : 0.954f * (1.0f - (v - 0.3f) / 1.05f) + 0.18f * (v - 0.3f) / 1.05f;
                Color& c = image[static_cast<size_t>(y) * WIDTH + x];
                if (v < 1.35f && std::fabs(u) < half) {
                    // half is above zero here, because the test fabs(u) < half has just passed.
                    const float across = u / half;
                    const int gore = static_cast<int>((std::asin(clamp01(std::fabs(across)) *
                                                                 (across < 0 ? -1.0f : 1.0f)) + PI / 2) /
                                                      (PI / 10.0f));
                    const float shade = std::sqrt(std::max(0.0f, 1.0f - across * across));
                    // The left side comes out brighter: at across = -0.6 the factor is about 0.93,
                    // at 0.6 about 0.81, and 1 in the middle.
                    const float lit = 0.35f + 0.65f * shade * (0.8f + 0.2f * (1.0f - across));
                    Color envelope = b.stripes[gore % 3] * lit;
                    // Seams between gores and a glow on the side facing the sun.
                    const float seam = std::fabs(std::fmod(std::asin(std::max(-1.0f, std::min(1.0f, across))) + PI / 2, PI / 10.0f) - PI / 20.0f);
                    if (seam > PI / 20.0f - 0.02f) envelope = envelope * 0.55f;
                    // The distance to the outline, converted back to pixels, serves as coverage.
                    c = mix(c, envelope, clamp01((half - std::fabs(u)) * b.radius));
                } else if (v > 1.5f && v < 1.8f && std::fabs(u) < 0.16f) {
                    // The sine over v draws horizontal bands, about three over the basket's
                    // height.
                    c = Color{0.45f, 0.28f, 0.12f} * (0.8f + 0.2f * std::sin(v * 60.0f));
                } else if (v >= 1.35f && v <= 1.5f && std::fabs(std::fabs(u) - 0.16f) < 0.6f / b.radius * 2.0f) {
                    // Two ropes in line with the basket's sides. The tolerance is divided by the
                    // radius, so they reach 1.2 pixels to either side on every balloon.
                    c = {0.15f, 0.1f, 0.08f};
                }
            }
        }
    }

    std::vector<uint8_t> rgb(image.size() * 3);
    for (size_t i = 0; i < image.size(); ++i) {
        rgb[i * 3] = to_byte(image[i].r);
        rgb[i * 3 + 1] = to_byte(image[i].g);
        rgb[i * 3 + 2] = to_byte(image[i].b);
    }
    return rgb;
}

// The sample pack's image: on a transparent ground, a green play triangle in the left
// 32 x 32 square and a red stop square in the right one, each on a dark rounded button.
constexpr int ICONS_WIDTH = 64;
constexpr int ICONS_HEIGHT = 32;

std::vector<uint8_t> make_icons() {
    std::vector<uint8_t> rgba(static_cast<size_t>(ICONS_WIDTH) * ICONS_HEIGHT * 4, 0);
    for (int y = 0; y < ICONS_HEIGHT; ++y) {
        for (int x = 0; x < ICONS_WIDTH; ++x) {
            const bool play = x < 32;
            // Coordinates restart in the second square, so both buttons use the same geometry
            // around (16, 16).
            const float px = (x % 32) + 0.5f, py = y + 0.5f;
            const float button = rounded_rect_distance(px, py, 16.0f, 16.0f, 15.0f, 15.0f, 6.0f);
            const bool mark = play ? px >= 11.0f && std::fabs(py - 16.0f) <= (px - 11.0f) * 0.6f && px <= 23.0f
                                   : std::fabs(px - 16.0f) <= 6.0f && std::fabs(py - 16.0f) <= 6.0f;
            const Color c = mark ? (play ? Color{0.2f, 0.8f, 0.3f} : Color{0.9f, 0.2f, 0.2f})
                                 : Color{0.15f, 0.15f, 0.2f};
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * ICONS_WIDTH + x) * 4;
            p[0] = to_byte(c.r);
            p[1] = to_byte(c.g);
            p[2] = to_byte(c.b);
            // Coverage from the signed distance: 1 at half a pixel inside the button's edge, 0.5
            // on it and 0 at half a pixel outside.
            p[3] = to_byte(clamp01(0.5f - button));
        }
    }
    return rgba;
}

// The hello example's texture: opaque quarters, red top left, green top right, blue bottom
// left and yellow bottom right, so that a screenshot shows where each corner went.
constexpr int HELLO_SIDE = 64;

std::vector<uint8_t> make_hello() {
    const uint8_t quarters[4][3] = {{0xE0, 0x40, 0x40}, {0x40, 0xC0, 0x60}, {0x40, 0x70, 0xE0}, {0xF0, 0xD0, 0x40}};
    std::vector<uint8_t> rgba(static_cast<size_t>(HELLO_SIDE) * HELLO_SIDE * 4);
    for (int y = 0; y < HELLO_SIDE; ++y) {
        for (int x = 0; x < HELLO_SIDE; ++x) {
            // The row half adds 2 and the column half adds 1: x = 40, y = 10 gives index 1, the
            // green quarter.
            const uint8_t* q = quarters[(y >= HELLO_SIDE / 2 ? 2 : 0) + (x >= HELLO_SIDE / 2 ? 1 : 0)];
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * HELLO_SIDE + x) * 4;
            p[0] = q[0];
            p[1] = q[1];
            p[2] = q[2];
            p[3] = 0xFF;
        }
    }
    return rgba;
}

}  // namespace

// Returns 2 for wrong usage, 1 as soon as one image cannot be written, and 0 when all are done.
// Images written before a failure stay on disk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // Passing this selects the overloads that do not throw for file system errors. Its value is
    // not read; a directory that could not be made shows up when the file in it fails to open.
    std::error_code error;
    std::filesystem::create_directories(root + "/data/sozai", error);
    std::filesystem::create_directories(root + "/data/picture", error);
    std::filesystem::create_directories(root + "/tools/sample_pack", error);
    std::filesystem::create_directories(root + "/examples/hello/data", error);
    const std::string material = root + "/data/sozai/frame.png";
    const std::string picture = root + "/data/picture/sampledata.jpg";
    const std::string icons = root + "/tools/sample_pack/icons.png";
    const std::string hello = root + "/examples/hello/data/hello.png";
    if (!write_png_rgba(material, make_material())) {
        std::fprintf(stderr, "cannot write %s\n", material.c_str());
        return 1;
    }
    if (!write_jpeg_rgb(picture, make_picture(), 88)) {
        std::fprintf(stderr, "cannot write %s\n", picture.c_str());
        return 1;
    }
    // The size has to be passed here, as the defaults would make the writer read far beyond this
    // small buffer.
    if (!write_png_rgba(icons, make_icons(), ICONS_WIDTH, ICONS_HEIGHT)) {
        std::fprintf(stderr, "cannot write %s\n", icons.c_str());
        return 1;
    }
    if (!write_png_rgba(hello, make_hello(), HELLO_SIDE, HELLO_SIDE)) {
        std::fprintf(stderr, "cannot write %s\n", hello.c_str());
        return 1;
    }
    return 0;
}
