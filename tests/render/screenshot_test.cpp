// The BMP writer on real device surfaces: the file byte for byte with the header taken
// from the surface, row padding, sizes up to 1920 x 1200, numbering across a run, names
// taken by anything passed over, and the cases that write nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/window.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/screenshot.h"
#include "tests/support/support.h"

namespace {

// A headless device's back buffer filled with a pattern: pixel (x, y) = 0xAARRGGBB with
// b = x, g = y, r = x + y (mod 256) and a = 0x5A, which the file must drop.
struct Shot {
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* surface = nullptr;
    Shot(int w, int h) {
        screen_size_set(w, h);
        device = d3d9_test_create_device(w, h, D3DFMT_A8R8G8B8);
        device->GetRenderTarget(0, &surface);
        D3DLOCKED_RECT lr;
        surface->LockRect(&lr, nullptr, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] =
                    0x5A000000u | ((x + y) & 0xFF) << 16 | (y & 0xFF) << 8 | (x & 0xFF);
        surface->UnlockRect();
    }
    ~Shot() {
        surface->Release();
        device->Release();
    }
};

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The number the next shot takes: one shot into an empty folder shows it.
int next_number(IDirect3DSurface9* surface) {
    test::TempDir probe;
    screenshot_write(surface, probe.path().c_str());
    std::vector<std::string> names = files_in(probe.path());
    return names.size() == 1 ? std::stoi(names[0].substr(2)) : -1;
}

std::string name_of(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "vv%06d.bmp", n);
    return name;
}

// The header describes the rows written, whatever screen size was configured.
TEST(Screenshot, FileByteForByte) {
    Shot shot(3, 2);
    screen_size_set(-64, -48);
    test::TempDir dir;
    screenshot_write(shot.surface, dir.path().c_str());
    std::vector<std::string> names = files_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    std::string want = std::string("BM") +
                       std::string("\x4E\x00\x00\x00", 4) +             // 12 * 2 + 54
                       std::string("\x00\x00\x00\x00", 4) +             // reserved
                       std::string("\x36\x00\x00\x00", 4) +             // offset 54
                       std::string("\x28\x00\x00\x00", 4) +             // info size 40
                       std::string("\x03\x00\x00\x00\x02\x00\x00\x00", 8) +
                       std::string("\x01\x00\x18\x00", 4) +             // planes, 24 bits
                       std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8) +
                       std::string("\x18\x2E\x00\x00\x18\x2E\x00\x00", 8) +  // 11800
                       std::string(8, '\0') +
                       // bottom row (y = 1) first: (b, g, r) = (x, 1, x + 1), then 3 zeros
                       std::string("\x00\x01\x01\x01\x01\x02\x02\x01\x03\x00\x00\x00", 12) +
                       std::string("\x00\x00\x00\x01\x00\x01\x02\x00\x02\x00\x00\x00", 12);
    EXPECT_EQ(test::read_file(dir.file(names[0])), want);
}

TEST(Screenshot, SizesAndRowPadding) {
    struct Case {
        int w, h;
        size_t file_size;
    };
    const Case cases[] = {{800, 600, 1440054}, {1366, 4, 54 + 4100 * 4}, {1920, 1200, 54 + 5760u * 1200}};
    for (const Case& c : cases) {
        Shot shot(c.w, c.h);
        test::TempDir dir;
        screenshot_write(shot.surface, dir.path().c_str());
        std::vector<std::string> names = files_in(dir.path());
        ASSERT_EQ(names.size(), 1u);
        std::string bmp = test::read_file(dir.file(names[0]));
        ASSERT_EQ(bmp.size(), c.file_size) << c.w << "x" << c.h;
        size_t row = (c.w * 3 + 3) / 4 * 4;
        for (int i = 0; i < c.h; i += c.h / 4) {
            int y = c.h - 1 - i;  // file row i holds image row y
            const char* r = bmp.data() + 54 + i * row;
            for (int x : {0, c.w / 2, c.w - 1}) {
                ASSERT_EQ(static_cast<uint8_t>(r[3 * x]), x & 0xFF) << c.w << " " << x << "," << y;
                ASSERT_EQ(static_cast<uint8_t>(r[3 * x + 1]), y & 0xFF);
                ASSERT_EQ(static_cast<uint8_t>(r[3 * x + 2]), (x + y) & 0xFF);
            }
            for (size_t k = c.w * 3; k < row; ++k) ASSERT_EQ(r[k], 0) << c.w;
        }
    }
}

TEST(Screenshot, NumbersSkipExistingFilesAndNeverComeBack) {
    Shot shot(4, 4);
    int n = next_number(shot.surface);
    ASSERT_GE(n, 0);
    test::TempDir dir;
    test::write_file(dir.file(name_of(n + 1)), "x");
    test::write_file(dir.file(name_of(n + 2)), "x");
    screenshot_write(shot.surface, dir.path().c_str());
    screenshot_write(shot.surface, dir.path().c_str());
    EXPECT_TRUE(test::file_exists(dir.file(name_of(n + 3))));
    EXPECT_TRUE(test::file_exists(dir.file(name_of(n + 4))));
    std::filesystem::remove(dir.file(name_of(n + 3)));
    screenshot_write(shot.surface, dir.path().c_str());
    EXPECT_FALSE(test::file_exists(dir.file(name_of(n + 3))));
    EXPECT_TRUE(test::file_exists(dir.file(name_of(n + 5))));
}

// Another user's things in a shared folder, each planted under a name that a shot would
// take: its shot's file, or the temporary file it writes first (whose names start from
// the process id, so they can be guessed). Each is passed over and left as it was, and
// nothing is written through a link; the shots land whole on the next free numbers.
TEST(Screenshot, NamesTakenByAnythingArePassedOverAndLeftAsTheyAre) {
    Shot shot(4, 4);
    const int n = next_number(shot.surface);
    ASSERT_GE(n, 0);
    test::TempDir dir, elsewhere;
    const std::string victim = elsewhere.file("victim");
    const std::string missing = elsewhere.file("missing");
    test::write_file(victim, "victim's");
    char temporary[32];
    const DWORD pid = GetCurrentProcessId();
    struct Plant {
        std::string name;
        const char* what;
    };
    std::vector<Plant> plants = {{name_of(n), "unreadable"}, {name_of(n + 1), "fifo"},   {name_of(n + 2), "folder"},
                                 {name_of(n + 3), "link"},   {name_of(n + 4), "dangling"}};
    for (DWORD i = 0; i < 2; ++i) {
        std::snprintf(temporary, sizeof temporary, "vv-%05lu.tmp", static_cast<unsigned long>((pid + i) % 100000));
        plants.push_back({temporary, i == 0 ? "link" : "dangling"});
    }
    for (const Plant& p : plants) {
        const std::string path = dir.file(p.name);
        const std::string what = p.what;
        if (what == "unreadable") test::write_file(path, "mine");
        const int made = what == "unreadable" ? chmod(path.c_str(), 0)
                         : what == "fifo"     ? mkfifo(path.c_str(), 0600)
                         : what == "folder"   ? mkdir(path.c_str(), 0700)
                         : what == "link"     ? symlink(victim.c_str(), path.c_str())
                                              : symlink(missing.c_str(), path.c_str());
        ASSERT_EQ(made, 0) << p.name;
    }
    screenshot_write(shot.surface, dir.path().c_str());
    EXPECT_EQ(std::string(screenshot_written()), dir.file(name_of(n + 5)));
    screenshot_write(shot.surface, dir.path().c_str());
    EXPECT_EQ(std::string(screenshot_written()), dir.file(name_of(n + 6)));

    std::vector<std::string> want;
    for (const Plant& p : plants) want.push_back(p.name);
    want.push_back(name_of(n + 5));
    want.push_back(name_of(n + 6));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files_in(dir.path()), want);  // no temporary file of the shots is left
    for (int k : {5, 6}) EXPECT_EQ(test::read_file(dir.file(name_of(n + k))).size(), 54u + 12 * 4);
    EXPECT_EQ(test::read_file(victim), "victim's");
    EXPECT_FALSE(test::file_exists(missing));
    chmod(dir.file(name_of(n)).c_str(), 0600);
    EXPECT_EQ(test::read_file(dir.file(name_of(n))), "mine");
    struct stat st {};
    ASSERT_EQ(lstat(dir.file(name_of(n + 1)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file(name_of(n + 2))));
}

// A folder that takes no new file gets no shot, and the number is used all the same.
TEST(Screenshot, AFolderThatTakesNoFileGetsNothing) {
    Shot shot(4, 4);
    const int n = next_number(shot.surface);
    test::TempDir dir;
    screenshot_write(shot.surface, dir.file("absent").c_str());
    EXPECT_STREQ(screenshot_written(), "");
    EXPECT_EQ(next_number(shot.surface), n + 2);
}

// Surfaces the device cannot make: a 16-bit one, and a 32-bit one whose rows are
// shorter than its pixels (4 x 4 pixels, 8 bytes a row).
class StandInSurface final : public IDirect3DSurface9 {
public:
    explicit StandInSurface(D3DFORMAT format) : format_(format) {}
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetDesc(D3DSURFACE_DESC* d) override {
        *d = D3DSURFACE_DESC{};
        d->Format = format_;
        d->Width = 4;
        d->Height = 4;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* lr, const RECT*, DWORD) override {
        ++locks;
        lr->Pitch = 8;
        lr->pBits = bits;
        return D3D_OK;
    }
    HRESULT UnlockRect() override {
        ++unlocks;
        return D3D_OK;
    }
    int locks = 0;
    int unlocks = 0;

private:
    D3DFORMAT format_;
    uint16_t bits[16] = {};
};

// Nothing is written, and no number is used, for a 16-bit surface, a surface that cannot
// be locked, rows too short for their pixels or no surface; a path that does not fit the
// path area is not written.
TEST(Screenshot, CasesThatWriteNothing) {
    Shot shot(4, 4);
    int n = next_number(shot.surface);
    test::TempDir dir;
    StandInSurface wrong(D3DFMT_R5G6B5);
    screenshot_write(&wrong, dir.path().c_str());
    EXPECT_EQ(wrong.locks, 0);
    StandInSurface short_rows(D3DFMT_X8R8G8B8);
    screenshot_write(&short_rows, dir.path().c_str());
    EXPECT_EQ(short_rows.unlocks, short_rows.locks);
    D3DLOCKED_RECT lr;
    shot.surface->LockRect(&lr, nullptr, 0);  // a second lock fails
    screenshot_write(shot.surface, dir.path().c_str());
    shot.surface->UnlockRect();
    screenshot_write(nullptr, dir.path().c_str());
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_EQ(next_number(shot.surface), n + 1);

    // A 250-byte directory leaves no room for "/vv000000.bmp" in 260 bytes.
    std::string deep = dir.path() + "/";
    deep += std::string(250 - deep.size(), 'd');
    std::filesystem::create_directory(deep);
    screenshot_write(shot.surface, deep.c_str());
    EXPECT_TRUE(files_in(deep).empty());
}

}  // namespace
