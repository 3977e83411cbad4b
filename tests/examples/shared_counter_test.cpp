// examples/shared_counter, several copies at once as real processes: copies with different
// runtime folders keep separate semaphores; copies with one folder share its 3 units, a
// copy that waits gets a unit as soon as one is free, one that is killed takes its units
// with it while the others go on, and one that ends gives its units back.
#include <unistd.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "tests/examples/example_run.h"

namespace {

constexpr uint32_t MINE = 0x30C060;
constexpr uint32_t FREE = 0x505860;
constexpr uint32_t OTHERS = 0xC04040;
constexpr uint32_t WAITING = 0xE0C040;

// What one window shows: its boxes, counted by colour.
struct Units {
    int mine, free, others, waiting;
};

bool operator==(const Units& a, const Units& b) {
    return a.mine == b.mine && a.free == b.free && a.others == b.others && a.waiting == b.waiting;
}

std::ostream& operator<<(std::ostream& out, const Units& u) {
    return out << "{mine " << u.mine << ", free " << u.free << ", others " << u.others << ", waiting " << u.waiting << "}";
}

// Boxes of a colour along a row: runs of that colour.
int runs(const test::Image& image, int y, uint32_t color) {
    int n = 0;
    bool inside = false;
    for (int x = 0; x < image.width; ++x) {
        const bool here = (image.at(x, y) & 0xFFFFFF) == color;
        n += here && !inside;
        inside = here;
    }
    return n;
}

// The unit boxes (48 pixels high) end at the middle of the window, the waiting ones start
// 16 pixels below.
Units units_shown(const test::Image& image) {
    const int units_row = image.height / 2 - 24;
    const int waiting_row = image.height / 2 + 40;
    return {runs(image, units_row, MINE), runs(image, units_row, FREE), runs(image, units_row, OTHERS),
            runs(image, waiting_row, WAITING)};
}

// One copy of the program in the background, with the frame limiter on, its screenshots in
// a folder of its own; it runs until its last frame or until it is killed.
class Copy {
public:
    Copy(const std::string& runtime, const std::string& presses, const std::vector<int>& shots, int frames)
        : process(argv(presses, shots, frames), options(runtime)) {}
    // Waits (up to 20 s) for the shot of that index and reads it.
    test::Image shot(int index) {
        char name[32];
        std::snprintf(name, sizeof name, "vv%06d.bmp", index);
        test::Image image;
        for (int i = 0; i < 2000 && !test::bmp_read(shots.file(name), &image); ++i) usleep(10000);
        EXPECT_GT(image.width, 0) << "no shot " << index;
        return image;
    }
    test::ProcessResult end() { return process.wait(30000); }
    void kill() {
        process.kill_with(SIGKILL);
        process.wait(10000);
    }

private:
    std::vector<std::string> argv(const std::string& presses, const std::vector<int>& frames_shot, int frames) {
        std::string list;
        for (int frame : frames_shot) list.append(list.empty() ? "" : ",").append(std::to_string(frame));
        return {examples::example_path("shared_counter"), "--frames", std::to_string(frames), "--press", presses,
                "--screenshot-at", list, "--screenshot-dir", shots.path()};
    }
    test::ProcessOptions options(const std::string& runtime) {
        test::ProcessOptions o;
        o.cwd = start.path();
        o.env = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", runtime}};
        o.timeout_ms = 60000;
        return o;
    }
    examples::StartFolder start;
    test::TempDir shots;
    test::ChildProcess process;
};

TEST(SharedCounterExample, CopiesWithDifferentRuntimeFoldersAreSeparate) {
    test::TempDir one, other;
    Copy a(one.path(), "2:T,4:T,6:T", {8}, 100000);
    EXPECT_EQ(units_shown(a.shot(0)), (Units{3, 0, 0, 0}));
    // While a holds all of its folder's units, b in another folder has all of its own.
    Copy b(other.path(), "2:T", {4}, 4);
    EXPECT_EQ(units_shown(b.shot(0)), (Units{1, 2, 0, 0}));
    EXPECT_EQ(b.end().exit_code, 0);
    a.kill();
}

TEST(SharedCounterExample, CopiesWithOneRuntimeFolderShareTheUnitsAndOutliveAKilledCopy) {
    test::TempDir runtime;
    // a takes two units.
    Copy a(runtime.path(), "2:T,4:T", {8}, 100000);
    EXPECT_EQ(units_shown(a.shot(0)), (Units{2, 1, 0, 0}));

    // b asks for two: it gets the last one and waits for the other. Once a is killed, b gives
    // up waiting (G), gives its unit back (G) and takes it again (T): each of those goes
    // through the semaphore's lock, which a killed copy must not keep. a's two units went
    // with it.
    Copy b(runtime.path(), "2:T,4:T,40:G,42:G,44:T", {8, 41, 43, 46}, 80);
    EXPECT_EQ(units_shown(b.shot(0)), (Units{1, 0, 2, 1}));
    a.kill();
    EXPECT_EQ(units_shown(b.shot(1)), (Units{1, 0, 2, 0}));
    EXPECT_EQ(units_shown(b.shot(2)), (Units{0, 1, 2, 0}));
    EXPECT_EQ(units_shown(b.shot(3)), (Units{1, 0, 2, 0}));

    // c, started while b runs on, waits for a unit; b gives its unit back when it ends
    // (frame 80), and c takes it.
    Copy c(runtime.path(), "2:T", {4, 60}, 60);
    EXPECT_EQ(units_shown(c.shot(0)), (Units{0, 0, 3, 1}));
    EXPECT_EQ(b.end().exit_code, 0);
    EXPECT_EQ(units_shown(c.shot(1)), (Units{1, 0, 2, 0}));
    EXPECT_EQ(c.end().exit_code, 0);
}

}  // namespace
