// The draw list: which sprites it gathers, their order (including the order that the
// sort gives among equal keys), the runs handed to the kinds and the layer ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sprites/draw_list.h"
#include "sprites/sprite_pool.h"

namespace {

struct Batch {
    Sprite* first;
    int32_t count;
    bool operator==(const Batch&) const = default;
};
std::vector<Batch> g_runs;
void record_run(Sprite** sprites, int32_t count) { g_runs.push_back({sprites[0], count}); }

// Sort bits and drawability come from the sprite's data area in these tests.
uint16_t bits_from_data(Sprite* s) { return static_cast<uint16_t>(s->data[0] | s->data[1] << 8); }
uint16_t bits_clearing_drawable(Sprite* s) {
    if (s->data[2] != 0) s->flags &= ~SPRITE_DRAWABLE;
    return 0;
}

class DrawListTest : public ::testing::Test {
protected:
    void SetUp() override {
        sprite_system_init();
        g_runs.clear();
        kind_a = sprite_kind_register(record_run, nullptr, nullptr, bits_from_data, 0);
        kind_b = sprite_kind_register(record_run, nullptr, nullptr, bits_clearing_drawable, 0);
        kind_silent = sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 0);
    }
    void TearDown() override { sprite_system_shutdown(); }

    Sprite* make(int32_t kind, uint8_t layer, uint16_t bits = 0) {
        Sprite* s = sprite_alloc(0);
        sprite_set_kind(s, kind);
        sprite_set_layer(s, layer);
        s->flags |= SPRITE_DRAWABLE;
        s->data[0] = static_cast<uint8_t>(bits);
        s->data[1] = static_cast<uint8_t>(bits >> 8);
        return s;
    }

    static std::vector<Sprite*> listed() {
        const DrawList& d = draw_list();
        return std::vector<Sprite*>(d.entries, d.entries + d.count);
    }

    int32_t kind_a = 0, kind_b = 0, kind_silent = 0;
};

TEST_F(DrawListTest, EmptyPoolBuildsNothingAndDispatchesNothing) {
    sprite_alloc(0);  // not drawable
    draw_list_build();
    EXPECT_EQ(draw_list().count, 0);
    draw_list_render_layers(0, 8);
    draw_list_render_all();
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(DrawListTest, BackLayersComeFirstAndLaterPushesLieBehind) {
    Sprite* front = make(kind_a, 2);
    Sprite* a = make(kind_a, 8);
    Sprite* b = make(kind_a, 8);
    draw_list_build();
    EXPECT_EQ(listed(), (std::vector<Sprite*>{b, a, front}));
}

TEST_F(DrawListTest, HigherKindsAndLargerSortBitsLieFurtherBack) {
    Sprite* low_kind = make(kind_a, 4);
    Sprite* high_kind = make(kind_b, 4);
    Sprite* bits7 = make(kind_a, 4, 7);
    Sprite* bits3 = make(kind_a, 4, 3);
    draw_list_build();
    EXPECT_EQ(listed(), (std::vector<Sprite*>{high_kind, bits7, bits3, low_kind}));
    EXPECT_EQ(bits7->sort_key, 4u << 24 | static_cast<uint32_t>(kind_a) << 20 | 7u);
}

TEST_F(DrawListTest, UndrawableAndHiddenGroupsAreLeftOutUntilShownAgain) {
    Sprite* plain = make(kind_a, 1);
    Sprite* undrawable = make(kind_a, 1);
    undrawable->flags &= ~SPRITE_DRAWABLE;
    Sprite* grouped = make(kind_a, 1);
    grouped->flags |= 5u << SPRITE_GROUP_SHIFT;
    Sprite* dropping = make(kind_b, 1);
    dropping->data[2] = 1;  // its sort-bits callback clears the drawable bit

    sprite_group_set_visible(5, 0);
    draw_list_build();
    EXPECT_EQ(listed(), (std::vector<Sprite*>{plain}));
    sprite_group_set_visible(5, 1);
    draw_list_build();
    EXPECT_EQ(listed(), (std::vector<Sprite*>{grouped, plain}));
    sprite_groups_set_visible(0);
    draw_list_build();
    EXPECT_EQ(draw_list().count, 0);
}

// Equal keys on one layer, pushed S0 first: gathering starts at the newest. Up to 11
// entries only the (stable) insertion sort runs. With 12 the partition swaps the whole
// range end for end and stops in the middle. With 23 the first partition reverses all,
// its right part of 11 is stored, popped and partitioned once more (a popped range is
// not tested against the threshold), reversing positions 12 to 22 again.
struct EqualKeysCase {
    int n;
    std::vector<int> expected_pushes;
};

void PrintTo(const EqualKeysCase& c, std::ostream* out) { *out << c.n << " equal keys"; }

std::vector<int> iota_range(int from, int to) {  // inclusive, either direction
    std::vector<int> v;
    for (int k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1) v.push_back(k);
    return v;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class EqualKeysTest : public DrawListTest, public ::testing::WithParamInterface<EqualKeysCase> {};

TEST_P(EqualKeysTest, OrderIsTheOneThePartitionAndInsertionStepsGive) {
    const EqualKeysCase& c = GetParam();
    std::vector<Sprite*> pushed;
    for (int k = 0; k < c.n; ++k) pushed.push_back(make(kind_a, 3));
    draw_list_build();
    std::vector<Sprite*> expected;
    for (int k : c.expected_pushes) expected.push_back(pushed[k]);
    EXPECT_EQ(listed(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EqualKeysTest,
    ::testing::Values(EqualKeysCase{11, iota_range(10, 0)}, EqualKeysCase{12, iota_range(0, 11)},
                      EqualKeysCase{23, concat(iota_range(0, 11), iota_range(22, 12))}),
    [](const auto& info) { return std::to_string(info.param.n); });

TEST_F(DrawListTest, ManyMixedKeysComeOutDescendingWithEachSpriteOnce) {
    std::vector<Sprite*> all;
    uint32_t seed = 12345;
    for (int k = 0; k < 700; ++k) {
        seed = seed * 1103515245u + 12345u;
        all.push_back(make(k % 3 == 0 ? kind_b : kind_a, 5, static_cast<uint16_t>(seed >> 20)));
    }
    draw_list_build();
    std::vector<Sprite*> got = listed();
    ASSERT_EQ(got.size(), all.size());
    for (size_t k = 1; k < got.size(); ++k) ASSERT_GE(got[k - 1]->sort_key, got[k]->sort_key) << k;
    std::sort(got.begin(), got.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(got, all);
}

TEST_F(DrawListTest, RunsOfEqualKeysAreDispatchedOncePerRunAndByLayerRange) {
    Sprite* l6 = make(kind_a, 6);
    Sprite* l5a = make(kind_a, 5);
    Sprite* l5b = make(kind_a, 5);
    Sprite* l5c = make(kind_a, 5);
    Sprite* l5split = make(kind_a, 5, 1);  // larger key: lies behind the three
    Sprite* silent = make(kind_silent, 5);
    draw_list_build();
    ASSERT_EQ(listed(), (std::vector<Sprite*>{l6, silent, l5split, l5c, l5b, l5a}));

    draw_list_render_layers(0, 8);
    EXPECT_EQ(g_runs, (std::vector<Batch>{{l6, 1}, {l5split, 1}, {l5c, 3}}));

    g_runs.clear();
    draw_list_render_layers(6, 6);
    EXPECT_EQ(g_runs, (std::vector<Batch>{{l6, 1}}));
    g_runs.clear();
    draw_list_render_layers(7, 8);
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(DrawListTest, RenderAllMergesRunsAcrossLayersOnTheLowKeyBits) {
    Sprite* l6 = make(kind_a, 6);
    make(kind_a, 5);
    Sprite* l4 = make(kind_b, 4);
    draw_list_build();
    draw_list_render_all();
    EXPECT_EQ(g_runs, (std::vector<Batch>{{l6, 2}, {l4, 1}}));
}

TEST_F(DrawListTest, LayerLedByAKeylessSpriteIsNeitherSortedNorRefreshed) {
    Sprite* keyed = make(kind_a, 0, 9);
    Sprite* keyless = sprite_alloc(0);  // kind 0, layer 0, key 0, pushed last: the head
    keyless->flags |= SPRITE_DRAWABLE;
    keyed->sort_key = 0x42;  // stale key that a refresh would overwrite
    draw_list_build();
    EXPECT_EQ(listed(), (std::vector<Sprite*>{keyless, keyed}));
    EXPECT_EQ(keyed->sort_key, 0x42u);
    // Kind 0 has no batch draw: its run is passed over.
    draw_list_render_layers(0, 8);
    EXPECT_EQ(g_runs, (std::vector<Batch>{{keyed, 1}}));
}

}  // namespace
