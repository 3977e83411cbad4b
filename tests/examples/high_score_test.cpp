// examples/high_score, from a copy of its folder (it writes high_score.txt beside its
// executable): a seeded run that plays on its own scores and keeps its best in the store
// file, a second run reads the file back and counts its game on, and Left and Right move
// the ship.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/examples/example_run.h"

namespace {

using examples::count_pixels;
using examples::near_color;

// The store file's integer variables: "name<TAB>0<TAB>value" lines.
std::map<std::string, int> store_ints(const std::string& path) {
    std::map<std::string, int> values;
    std::istringstream in(test::read_file(path));
    std::string name;
    int type = -1;
    int value = 0;
    while (in >> name >> type >> value) {
        if (type == 0) values[name] = value;
    }
    return values;
}

// The mean column of the ship's green glyph in the bottom rows; -1 when it is not there.
int ship_column(const test::Image& image) {
    long sum = 0;
    int n = 0;
    for (int y = image.height - 60; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!near_color(image.at(x, y) & 0xFFFFFF, 0x33CC4D, 24)) continue;
            sum += x;
            ++n;
        }
    }
    return n > 0 ? static_cast<int>(sum / n) : -1;
}

class HighScoreExample : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path built = fs::path(examples::example_path("high_score")).parent_path();
        fs::copy(built / "high_score", folder.file("high_score"));
        fs::create_directories(folder.file("data/texture"));
        fs::copy(built / "data/texture/sample.pak", folder.file("data/texture/sample.pak"));
    }
    std::vector<test::Image> run(const std::vector<int>& shots, const std::vector<std::string>& args) {
        std::vector<e2e::Shot> frames;
        for (int frame : shots) frames.push_back({frame, ""});
        return e2e::run_with_shots(folder.file("high_score"), frames, start.path(), args);
    }
    test::TempDir folder;
    examples::StartFolder start;
};

TEST_F(HighScoreExample, TheBestScoreOfASeededRunIsKeptAndReadBack) {
    // Nobody steers: rocks that fall past the ship score, and with this seed the game has
    // scored and ended by frame 600. In frame 60 the ship sits in the middle, rocks falling.
    const std::vector<test::Image> first = run({60, 600}, {"--seed", "1"});
    ASSERT_EQ(first.size(), 2u);
    const std::string store = folder.file("high_score.txt");
    std::map<std::string, int> values = store_ints(store);
    ASSERT_EQ(values.count("best"), 1u) << test::read_file(store);
    const int best = values["best"];
    EXPECT_GT(best, 0);
    EXPECT_EQ(values["games"], 1);
    EXPECT_NEAR(ship_column(first[0]), examples::WIDTH / 2, 4);
    // The rocks: the stop crop's red, tinted.
    EXPECT_GT(count_pixels(first[0], [](uint32_t p) { return (p >> 16) > 150 && ((p >> 8) & 0xFF) < 60; }), 20);

    // A short second run scores less than the best: the best it read stays, and its game
    // is the second.
    run({5}, {"--seed", "1"});
    values = store_ints(store);
    EXPECT_EQ(values["best"], best);
    EXPECT_EQ(values["games"], 2);
}

TEST_F(HighScoreExample, LeftAndRightMoveTheShipToTheWalls) {
    // 6 pixels a frame: 40 frames from the middle to a wall, 60 from wall to wall.
    const std::vector<test::Image> shots = run({40, 100}, {"--seed", "2", "--press", "1-40:Left,41-100:Right"});
    ASSERT_EQ(shots.size(), 2u);
    const int left = ship_column(shots[0]);
    const int right = ship_column(shots[1]);
    ASSERT_GE(left, 0) << "no ship";
    EXPECT_LT(left, 24);
    EXPECT_GT(right, examples::WIDTH - 24);
}

}  // namespace
