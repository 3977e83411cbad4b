// The showcase's pure parts: captions, the phase table over whole cycles, the material
// fit with its letterbox bars, and the build-folder cut of the executable's folder.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_codepage.h"
#include "scenes/showcase.h"

namespace {

// Each phase's caption is stored in code page 932 and converted to UTF-8 for the comparison, so a
// wrong byte shows up as different text.
TEST(ShowcaseCaptions, DecodeToTheirJapaneseAndCentreByByteLength) {
    struct Case {
        int32_t phase;
        const char* utf8;
        int32_t x_offset;
    };
    // The offsets are minus four per byte, not per character. The first caption has 8 double-byte
    // characters, so 16 bytes and -64; the second has 17, so 34 bytes and -136.
    const Case cases[] = {
        {2, "合成素材に・・・", -64},
        {3, "お気に入りの画像をロードして・・・", -136},
        {4, "のばして", -32},
        {5, "ずらして", -32},
        {6, "まわして", -32},
        {7, "即席エロ画を作っちゃおう！", -104},
    };
    for (const Case& c : cases) {
        const char* caption = showcase_caption(c.phase);
        ASSERT_NE(caption, nullptr) << "phase " << c.phase;
        const size_t length = std::strlen(caption);
        EXPECT_EQ(cp932_to_utf8(caption, length), c.utf8) << "phase " << c.phase;
        EXPECT_EQ(-4 * static_cast<int32_t>(length), c.x_offset) << "phase " << c.phase;
    }
    // Phase 0, before the first step, and the two fade phases 1 and 8 have no caption.
    for (int32_t phase : {0, 1, 8}) EXPECT_EQ(showcase_caption(phase), nullptr);
}

// One frame of the loop as the phase step leaves it.
struct Frame {
    int32_t phase;  // the phase that ran
    int32_t n;      // its frame counter at the start of the frame
    ShowcaseCue cue;
    // These are read after the step, while phase and n are taken before it.
    float stretch, shift_x, shift_y, rotation;
};

// Runs the phase step alone on a zeroed scene, with no device or drawing, and records every frame
// in order.
std::vector<Frame> run_frames(int count) {
    ShowcaseScene scene{};
    scene.stretch = 1.0f;
    scene.tint = 0xFFFFFFFFu;
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        // Phase and counter are read first because the step may move them on. Phase 0 means
        // nothing has run yet; the first step runs it as phase 1 at frame 0, so it is recorded
        // that way.
        int32_t phase = scene.phase == 0 ? 1 : scene.phase;
        int32_t n = scene.phase == 0 ? 0 : scene.phase_frame;
        const ShowcaseCue cue = showcase_phase_step(&scene);
        frames.push_back({phase, n, cue, scene.stretch, scene.shift_x, scene.shift_y, scene.rotation});
    }
    return frames;
}

TEST(ShowcasePhases, CycleLastsEightHundredTwentyTwoFramesInEightPhases) {
    // The extra frame opens a third cycle, so both full cycles are seen through to their ends.
    const std::vector<Frame> frames = run_frames(1 + 2 * SHOWCASE_CYCLE_FRAMES);
    // Runs of equal phase, from the first frame on.
    std::vector<std::pair<int32_t, int32_t>> runs;
    // Each pair holds a phase and the frames counted so far. That count is also the n the next
    // frame must have, so every phase has to count up from 0 without a gap.
    for (const Frame& f : frames) {
        if (runs.empty() || runs.back().first != f.phase) runs.push_back({f.phase, 0});
        EXPECT_EQ(f.n, runs.back().second) << "phase " << f.phase;
        ++runs.back().second;
    }
    // The lengths add up to 822: 62 + 152 + 152 + 47 + 46 + 46 + 301 + 16.
    const std::vector<std::pair<int32_t, int32_t>> cycle = {
        {1, 62}, {2, 152}, {3, 152}, {4, 47}, {5, 46}, {6, 46}, {7, 301}, {8, 16}};
    // Fatal, because the loop below indexes runs without checking its size.
    ASSERT_GE(runs.size(), 2 * cycle.size());
    for (size_t i = 0; i < 2 * cycle.size(); ++i) {
        EXPECT_EQ(runs[i], cycle[i % cycle.size()]) << "run " << i;
    }
    EXPECT_EQ(frames[SHOWCASE_CYCLE_FRAMES].phase, 1);  // the second cycle starts at phase 1
    EXPECT_EQ(frames[SHOWCASE_CYCLE_FRAMES].n, 0);
}

// Gives the last frame of the phase's first run, stopping there so that a later cycle is not mixed
// in. The phase must occur in frames. The reference points into the caller's vector, which has to
// outlive it.
const Frame& last_of(const std::vector<Frame>& frames, int32_t phase) {
    const Frame* last = nullptr;
    for (const Frame& f : frames) {
        if (f.phase == phase) last = &f;
        else if (last) break;
    }
    return *last;
}

// Finds the first match, so the earliest cycle wins. Something must be returned after a miss, so
// the failure is recorded and the first frame stands in; frames must not be empty.
const Frame& at(const std::vector<Frame>& frames, int32_t phase, int32_t n) {
    for (const Frame& f : frames) {
        if (f.phase == phase && f.n == n) return f;
    }
    ADD_FAILURE() << "no frame " << n << " in phase " << phase;
    return frames.front();
}

TEST(ShowcasePhases, StretchShiftAndRotationReachTheirEnds) {
    // Two frames past the cycle, so that the start of the next phase 1 is included.
    const std::vector<Frame> frames = run_frames(SHOWCASE_CYCLE_FRAMES + 2);
    EXPECT_FLOAT_EQ(at(frames, 4, 0).stretch, 1.0f);
    EXPECT_NEAR(last_of(frames, 4).stretch, 4.717038f, 1e-5f);
    EXPECT_FLOAT_EQ(last_of(frames, 5).shift_x, 27.0f);
    EXPECT_FLOAT_EQ(last_of(frames, 5).shift_y, 994.0f);
    EXPECT_FLOAT_EQ(last_of(frames, 6).rotation, -0.17453289f);
    // Kept through phases 7 and 8, put back to 0 by the next phase 1.
    const Frame& fade_end = last_of(frames, 8);
    EXPECT_NEAR(fade_end.stretch, 4.717038f, 1e-5f);
    EXPECT_FLOAT_EQ(fade_end.shift_y, 994.0f);
    EXPECT_FLOAT_EQ(fade_end.rotation, -0.17453289f);
    // Index 822 is frame 0 of the second cycle, and its values are already reset because they are
    // recorded after the step. Stretch goes to 0, which hides the picture, not to the 1 that
    // run_frames starts with.
    const Frame& again = frames[SHOWCASE_CYCLE_FRAMES];
    EXPECT_EQ(again.stretch, 0.0f);
    EXPECT_EQ(again.shift_x, 0.0f);
    EXPECT_EQ(again.rotation, 0.0f);
}

TEST(ShowcasePhases, PictureHiddenUntilFrameSeventyFiveOfTheLoadPhase) {
    const std::vector<Frame> frames = run_frames(SHOWCASE_CYCLE_FRAMES);
    for (const Frame& f : frames) {
        // From phase 4 on the stretch itself is animated, so the plain shown-or-hidden rule ends
        // here.
        if (f.phase > 3) break;
        // Phase 3 at frame 74 still gives 0, and frame 75 gives 1. The first frame must give 0
        // too, although the scene was set up with a stretch of 1.
        const float shown = f.phase == 3 && f.n >= 75 ? 1.0f : 0.0f;
        EXPECT_EQ(f.stretch, shown) << f.phase << "/" << f.n;
    }
}

TEST(ShowcasePhases, FadesDimmerAndCaptionsPerFrame) {
    const std::vector<Frame> frames = run_frames(SHOWCASE_CYCLE_FRAMES + 2);
    struct Case {
        int32_t phase, n;
        uint32_t rect;
        bool caption;
    };
    // The top byte is the alpha of a black rectangle and moves by 0x11, or 17, per frame. Phase 1
    // falls from 255: frame 1 gives 238 (0xEE), frame 14 gives 17 and frame 15 gives 0. Phase 8
    // climbs the same way from 0 to 255 at its last frame, 15. The captioned phases are sampled at
    // their two ends, with a half-dark 0x80.
    const Case cases[] = {
        {1, 0, 0xFF000000u, false}, {1, 1, 0xEE000000u, false}, {1, 14, 0x11000000u, false},
        {1, 15, 0x00000000u, false}, {1, 61, 0x00000000u, false},  // still spawned, clear
        {2, 0, 0x80000000u, true},   {7, 300, 0x80000000u, true},
        {8, 0, 0x00000000u, false},  {8, 1, 0x11000000u, false},  {8, 15, 0xFF000000u, false},
    };
    for (const Case& c : cases) {
        const Frame& f = at(frames, c.phase, c.n);
        EXPECT_EQ(f.cue.rect_color, c.rect) << c.phase << "/" << c.n;
        EXPECT_EQ(f.cue.caption != nullptr, c.caption) << c.phase << "/" << c.n;
    }
    // Phase 8 ends fully black and phase 1 begins fully black, so the picture does not flash where
    // the cycles meet.
    EXPECT_EQ(frames[SHOWCASE_CYCLE_FRAMES].cue.rect_color, 0xFF000000u);  // phase 1 again
    // This compares pointers, not text: the cue must hand out the very string that
    // showcase_caption returns.
    EXPECT_EQ(at(frames, 4, 10).cue.caption, showcase_caption(4));
}

TEST(ShowcaseFit, MaterialScaleAndLetterboxBars) {
    struct Case {
        int32_t w, h, iw, ih;
        float scale;
        BarRect top, bottom, left, right;
    };
    // The smaller of the two side ratios is the scale. For 1600x600 on 800x600 these are 0.5 and
    // 1, so the picture is 800x300 and the 300 rows left over make two bars of 150. For 540x1080
    // on 1920x1080 the scale is 1, and the 1380 columns left over make two bars of 690. The bottom
    // and right bars are placed at the far screen edge with a pivot of 1.
    const Case cases[] = {
        // A wide material: bars above and below, none at the sides.
        {800, 600, 1600, 600, 0.5f,
         {0, 0, 800, 150, 0, 0}, {0, 600, 800, 150, 0, 1}, {0, 0, 0, 600, 0, 0}, {800, 0, 0, 600, 1, 0}},
        // The screen's own aspect: no bars at all.
        {800, 600, 1024, 768, 0.78125f,
         {0, 0, 800, 0, 0, 0}, {0, 600, 800, 0, 0, 1}, {0, 0, 0, 600, 0, 0}, {800, 0, 0, 600, 1, 0}},
        // A tall material on a wide screen: bars at the sides.
        {1920, 1080, 540, 1080, 1.0f,
         {0, 0, 1920, 0, 0, 0}, {0, 1080, 1920, 0, 0, 1}, {0, 0, 690, 1080, 0, 0}, {1920, 0, 690, 1080, 1, 0}},
    };
    // Exact comparison of floats works because the scales and sizes chosen, such as 0.78125, have
    // exact binary values.
    auto same = [](const BarRect& a, const BarRect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
               a.pivot_x == b.pivot_x && a.pivot_y == b.pivot_y;
    };
    auto show = [](const BarRect& r) {
        std::ostringstream out;
        out << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << " pivot "
            << r.pivot_x << "," << r.pivot_y << ")";
        return out.str();
    };
    for (const Case& c : cases) {
        const float s = showcase_fit_scale(c.w, c.h, c.iw, c.ih);
        EXPECT_EQ(s, c.scale) << c.iw << "x" << c.ih;
        // The order is fixed: top, bottom, left, right. A bar that is not needed is still filled
        // in, with a width or height of 0.
        BarRect bars[4];
        showcase_bars(c.w, c.h, static_cast<float>(c.iw) * s, static_cast<float>(c.ih) * s, bars);
        const BarRect expected[4] = {c.top, c.bottom, c.left, c.right};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(same(bars[i], expected[i]))
                << c.iw << "x" << c.ih << " bar " << i << ": " << show(bars[i]) << ", expected "
                << show(expected[i]);
        }
    }
}

TEST(ShowcaseExeDir, BuildFoldersAreCutCaseSensitively) {
    struct Case {
        const char* dir;
        const char* expected;
    };
    // The trailing backslash stays after a cut. "Release\Debug\" loses both folders but
    // "Debug\Release\" only the last, so Debug is tried before Release and each at most once. A
    // lower-case "debug" is left alone, and a bare "Debug\" becomes empty.
    const Case cases[] = {
        {"C:\\pakro\\Release\\", "C:\\pakro\\"},
        {"C:\\pakro\\Debug\\", "C:\\pakro\\"},
        {"\\home\\u\\pakro\\Release\\Debug\\", "\\home\\u\\pakro\\"},
        {"\\home\\u\\pakro\\Debug\\Release\\", "\\home\\u\\pakro\\Debug\\"},
        {"\\home\\u\\pakro\\debug\\", "\\home\\u\\pakro\\debug\\"},
        {"\\home\\u\\pakro\\build\\", "\\home\\u\\pakro\\build\\"},
        {"Debug\\", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The trim works in place, so each literal is copied into a writable buffer first; it has
        // to fit with its terminator.
        char dir[SHOWCASE_DIR_SIZE];
        std::strcpy(dir, c.dir);
        exe_dir_trim_build_folder(dir);
        EXPECT_STREQ(dir, c.expected) << c.dir;
    }
}

}  // namespace
