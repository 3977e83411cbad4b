// The device probe's scenes drawn by our software device and by Wine's Direct3D 9 (on
// Mesa), compared pixel for pixel. Where Direct3D 9's rules fix the result (coverage by the
// top-left rule with pixel centres on integers, point sampling away from texel edges,
// bilinear sampling at texel centres, blends whose factors are 0 or 1 or whose products
// are exact) the two must agree exactly; where implementations may round differently the
// table gives the tolerance in levels per channel and the reason. Every scene's largest
// difference is printed.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"
#include "tests/wine/wine_session.h"

namespace {

struct SceneRule {
    const char* name;
    int tolerance;  // levels per channel; -1: not compared
    const char* why;
};

// Differences found, with their verdicts:
// - bilinear_scaled, wrap_bilinear: our device rounds texture coordinates to 1/256 of a
//   texel (8-bit weights) and Mesa's weights are of like precision; they differ by at most
//   1 level (bilinear_scaled 1, wrap_bilinear 0). Direct3D 9 fixes no weight precision:
//   no rule is broken.
// - modulate_blended, blend_pair, text_pass: where the two differ, our blend is the exactly
//   rounded value and Mesa's is 1 off (it approximates the division by 255).
// - gouraud: interpolated colours 1 apart, neither side consistently nearer the exact
//   value (most differing channels lie equally near it, half a level either side).
// - blend_dest_both: BOTHSRCALPHA and BOTHINVSRCALPHA are defined for the source factor
//   only. As a destination factor Wine draws as with ZERO, our device uses the pair's
//   destination half (1 - As, As); neither breaks a documented rule.
const SceneRule RULES[] = {
    {"fill_integer", 0, "coverage"},
    {"fill_half", 0, "coverage: edges through pixel centres, top-left rule"},
    {"fill_subpixel", 0, "coverage"},
    {"shared_edges", 0, "coverage: each pixel of shared edges once"},
    {"point_mapping", 0, "point sampling away from texel edges"},
    {"bilinear_centres", 0, "bilinear sampling at texel centres"},
    {"bilinear_scaled", 1, "bilinear weight precision is not fixed"},
    {"wrap_point", 0, "wrap addressing, point sampling"},
    {"wrap_bilinear", 1, "bilinear weight precision is not fixed"},
    {"modulate_texture", 1, "rounding of the texture-diffuse product"},
    {"diffuse_only", 0, "no texture: the stage reads opaque white"},
    {"modulate_blended", 1, "blend rounding"},
    {"gouraud", 1, "colour interpolation rounding"},
    {"blend_source", 1, "blend rounding"},
    {"blend_dest", 1, "blend rounding"},
    {"blend_dest_both", -1, "not defined as a destination factor"},
    {"blend_off", 0, "blending off: texels written as they are"},
    {"blend_pair", 1, "blend rounding"},
    {"huge_rotated", 0, "coverage of a 6000-pixel quad"},
    {"text_pass", 1, "blend rounding of glyph coverage"},
};

struct ProbeScene {
    int width = 0, height = 0;
    std::string pixels;  // B, G, R, X per pixel
};

// The scenes of a probe output in order, or nothing when the file is not one.
std::vector<std::pair<std::string, ProbeScene>> read_probe(const std::string& path) {
    const std::string bytes = test::read_file(path);
    std::vector<std::pair<std::string, ProbeScene>> scenes;
    size_t at = bytes.find('\n');
    if (at == std::string::npos || bytes.compare(0, at, "pakro-probe 1") != 0) return {};
    ++at;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return {};
        char name[64];
        ProbeScene scene;
        if (std::sscanf(bytes.substr(at, end - at).c_str(), "%63s %d %d", name, &scene.width, &scene.height) != 3)
            return {};
        const size_t size = static_cast<size_t>(scene.width) * scene.height * 4;
        if (end + 1 + size > bytes.size()) return {};
        scene.pixels = bytes.substr(end + 1, size);
        scenes.emplace_back(name, scene);
        at = end + 1 + size;
    }
    return scenes;
}

struct Difference {
    int max = 0;
    long over = 0;  // pixels beyond the tolerance
    int first_x = -1, first_y = -1;
};

Difference differ(const ProbeScene& a, const ProbeScene& b, int tolerance) {
    Difference d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + c;
                worst = std::max(worst, std::abs(static_cast<uint8_t>(a.pixels[i]) - static_cast<uint8_t>(b.pixels[i])));
            }
            d.max = std::max(d.max, worst);
            if (worst > tolerance) {
                if (d.over++ == 0) d.first_x = x, d.first_y = y;
            }
        }
    return d;
}

TEST(WineDevice, ProbeScenesAgreeWithTheRealDirect3D9) {
    test::TempDir out;
    const test::ProcessResult theirs =
        wine::run({wine::win_build_path("tools/pakro-probe.exe"), wine::windows_path(out.file("wine.probe"))}, out.path());
    ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
    test::ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}};
    const test::ProcessResult ours = test::run_process({test::binary_path("tools/pakro-probe"), out.file("ours.probe")}, options);
    ASSERT_EQ(ours.exit_code, 0) << ours.err;

    const auto wine_scenes = read_probe(out.file("wine.probe"));
    const auto our_scenes = read_probe(out.file("ours.probe"));
    ASSERT_EQ(our_scenes.size(), std::size(RULES));
    ASSERT_EQ(wine_scenes.size(), our_scenes.size());
    std::printf("Device probe, ours against Wine's Direct3D 9:\n  %-18s %9s %8s  %s\n", "scene", "tolerance",
                "largest", "rule");
    for (size_t i = 0; i < our_scenes.size(); ++i) {
        const SceneRule& rule = RULES[i];
        ASSERT_EQ(our_scenes[i].first, rule.name);
        ASSERT_EQ(wine_scenes[i].first, rule.name);
        const ProbeScene& a = our_scenes[i].second;
        const ProbeScene& b = wine_scenes[i].second;
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        const Difference d = differ(a, b, rule.tolerance < 0 ? 255 : rule.tolerance);
        std::printf("  %-18s %9s %8d  %s\n", rule.name,
                    rule.tolerance < 0 ? "-" : std::to_string(rule.tolerance).c_str(), d.max, rule.why);
        if (rule.tolerance < 0) continue;
        EXPECT_EQ(d.over, 0) << rule.name << ": " << d.over << " pixels differ by more than " << rule.tolerance
                             << ", the first at (" << d.first_x << ", " << d.first_y << "); largest " << d.max;
    }
}

}  // namespace
