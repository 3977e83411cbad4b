// The quad kind without a device: vertex construction, the shared tables, the setters
// and the two spawn operations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "resources/texture_registry.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"

namespace {

struct XY {
    float x, y;
};

// Builds an unrotated, unscaled quad covering the whole texture. Fields not assigned here, such as
// the angle and the left and top texture edges, stay zero from the value initialisation.
QuadSpriteData quad_at(float x, float y, float w, float h, float pivot_x, float pivot_y) {
    QuadSpriteData q{};
    q.x = x;
    q.y = y;
    q.width = w;
    q.height = h;
    q.tex_right = q.tex_bottom = 1.0f;
    q.pivot_x = pivot_x;
    q.pivot_y = pivot_y;
    q.scale_x = q.scale_y = 1.0f;
    q.color = 0x80FF2010u;
    return q;
}

// Corners are expected in the order top left, top right, bottom left, bottom right, as seen before
// mirroring or turning. The name becomes part of the test name, so it must be unique and
// alphanumeric.
struct VertexCase {
    const char* name;
    QuadSpriteData quad;
    XY expected[4];
};

void PrintTo(const VertexCase& c, std::ostream* out) { *out << c.name; }

class QuadVertexTest : public ::testing::TestWithParam<VertexCase> {};

TEST_P(QuadVertexTest, CornersLieWhereThePivotScaleAndAngleSay) {
    const VertexCase& c = GetParam();
    QuadVertex v[4];
    quad_build_vertices(c.quad, v);
    for (int k = 0; k < 4; ++k) {
        // Positions go through the rotation and get a tolerance; depth, rhw and colour are
        // constants or plain copies and must match exactly.
        EXPECT_NEAR(v[k].x, c.expected[k].x, 1e-4) << "vertex " << k;
        EXPECT_NEAR(v[k].y, c.expected[k].y, 1e-4) << "vertex " << k;
        EXPECT_EQ(v[k].z, 0.0f);
        EXPECT_EQ(v[k].rhw, 1.0f);
        EXPECT_EQ(v[k].diffuse, c.quad.color);
    }
}

// Takes the quad by value, so a case can vary the horizontal scale and angle without touching the
// vertical scale.
QuadSpriteData with(QuadSpriteData q, float scale_x, float angle) {
    q.scale_x = scale_x;
    q.angle = angle;
    return q;
}

// All positions are shifted by half a pixel, the Direct3D 9 offset that lines texels up with
// pixels. With a centre pivot the left edge is 100 - 0.5 * 64 - 0.5 = 67.5. In the quarter turn
// the width points up the screen, giving y = 49.5 - 64 = -14.5, and the height points right,
// giving x = 99.5 + 32 = 131.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuadVertexTest,
    ::testing::Values(
        VertexCase{"TopLeftPivot", quad_at(100, 50, 64, 32, 0, 0),
                   {{99.5f, 49.5f}, {163.5f, 49.5f}, {99.5f, 81.5f}, {163.5f, 81.5f}}},
        VertexCase{"CentrePivot", quad_at(100, 50, 64, 32, 0.5f, 0.5f),
                   {{67.5f, 33.5f}, {131.5f, 33.5f}, {67.5f, 65.5f}, {131.5f, 65.5f}}},
        VertexCase{"RightEdgeAtScreenWidth", quad_at(800, 0, 64, 32, 1, 0),
                   {{735.5f, -0.5f}, {799.5f, -0.5f}, {735.5f, 31.5f}, {799.5f, 31.5f}}},
        VertexCase{"MirroredExtendsLeftOfPivot", with(quad_at(100, 50, 64, 32, 0, 0), -1, 0),
                   {{99.5f, 49.5f}, {35.5f, 49.5f}, {99.5f, 81.5f}, {35.5f, 81.5f}}},
        VertexCase{"QuarterTurnCounterClockwise",
                   with(quad_at(100, 50, 64, 32, 0, 0), 1, std::numbers::pi_v<float> / 2),
                   {{99.5f, 49.5f}, {99.5f, -14.5f}, {131.5f, 49.5f}, {131.5f, -14.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuadVertices, TextureCornersFollowTheVertexOrder) {
    QuadSpriteData q = quad_at(0, 0, 8, 8, 0, 0);
    q.tex_left = 0.25f;
    q.tex_top = 0.5f;
    q.tex_right = 0.75f;
    q.tex_bottom = 1.0f;
    q.scale_x = -1.0f;  // mirroring moves positions, never texture coordinates
    QuadVertex v[4];
    quad_build_vertices(q, v);
    const float u[4] = {0.25f, 0.75f, 0.25f, 0.75f};
    // These are the expected v coordinates: the top edge for the first two vertices, the bottom
    // edge for the last two.
    const float w[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].u, u[k]) << k;
        EXPECT_EQ(v[k].v, w[k]) << k;
    }
}

TEST(QuadTables, IndicesMakeTwoTrianglesPerQuadAndVerticesArePrepared) {
    quad_tables_init();
    const uint16_t* idx = quad_index_table();
    // The second quad repeats the first pattern with 4 added, because each quad owns four
    // consecutive vertices.
    const uint16_t first[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(idx[k], first[k]) << k;
    // The last quad starts at vertex 16380 = 4 * 4095, so the table covers 4096 quads and its
    // highest index, 16383, fits in 16 bits.
    const uint16_t last[6] = {16380, 16381, 16382, 16383, 16382, 16381};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[QUAD_TABLE_QUADS * 6 - 6 + k], last[k]) << k;
    const QuadVertex* v = quad_vertex_table();
    // Samples both ends and the middle of the vertex table, so a fill loop that stops early is
    // noticed.
    for (int k : {0, 1, 8191, 16383}) {
        EXPECT_EQ(v[k].z, 0.0f);
        EXPECT_EQ(v[k].rhw, 1.0f);
        EXPECT_EQ(v[k].diffuse, 0u);
    }
}

class QuadSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        sprite_system_init();
        // Must follow sprite_system_init, which clears the kind table.
        quad_kind_register();
        // Width and height differ so that swapping them would show. The entry has no device
        // texture, as these tests only read its size and address.
        texture.tex_width = 256;
        texture.tex_height = 128;
    }
    void TearDown() override { sprite_system_shutdown(); }
    TextureEntry texture{};
};

TEST_F(QuadSpriteTest, SpawnTexturedTakesTheTextureSizeAndTheArguments) {
    int before = sprite_used_count();
    Sprite* s = sprite_spawn_textured(&texture, 0x40112233u, 10, 20, 0.5f, 1, 2, -1, 3);
    ASSERT_NE(s, nullptr);
    const QuadSpriteData& q = *quad_data(s);
    EXPECT_EQ(q.width, 256.0f);
    EXPECT_EQ(q.height, 128.0f);
    EXPECT_EQ(q.tex_left, 0.0f);
    EXPECT_EQ(q.tex_bottom, 1.0f);
    EXPECT_EQ(q.texture, &texture);
    EXPECT_EQ(q.color, 0x40112233u);
    EXPECT_EQ(q.x, 10.0f);
    EXPECT_EQ(q.y, 20.0f);
    EXPECT_EQ(q.pivot_x, 0.5f);
    EXPECT_EQ(q.pivot_y, 1.0f);
    EXPECT_EQ(q.scale_x, 2.0f);
    EXPECT_EQ(q.scale_y, -1.0f);
    EXPECT_EQ(s->layer, 3);
    EXPECT_EQ(s->owner, 0);
    // The key is the layer in the top byte and the kind from bit 20. Layer 3 with kind 1, the
    // first one registered, gives 0x03100000.
    EXPECT_EQ(s->sort_key, 3u << 24 | 1u << 20);
    EXPECT_EQ(s->flags & (SPRITE_DRAWABLE | SPRITE_TRANSIENT), SPRITE_DRAWABLE | SPRITE_TRANSIENT);
    EXPECT_EQ(sprite_pool().layer_head[3], s);
    EXPECT_EQ(sprite_pool().layer_head[6], nullptr);

    // The spawned sprite is transient, so this call alone must free it and bring the used count
    // back to its starting value.
    sprite_release_transients();
    EXPECT_EQ(sprite_used_count(), before);
}

TEST_F(QuadSpriteTest, SpawnRectAndSpawnWithoutTextureHaveNoTexture) {
    Sprite* r = sprite_spawn_rect(0xFF00FF00u, 1, 2, 30, 40, 0, 0, 1, 1, 7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(quad_data(r)->width, 30.0f);
    EXPECT_EQ(quad_data(r)->height, 40.0f);
    EXPECT_EQ(sprite_texture_entry(r), nullptr);
    EXPECT_EQ(r->layer, 7);

    // A null texture is accepted: the sprite is still created, but its size comes out as zero
    // because there is no entry to take it from.
    Sprite* t = sprite_spawn_textured(nullptr, 0xFFFFFFFFu, 0, 0, 0, 0, 1, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(quad_data(t)->width, 0.0f);
    EXPECT_EQ(quad_data(t)->height, 0.0f);
    EXPECT_EQ(sprite_texture_entry(t), nullptr);
}

TEST_F(QuadSpriteTest, SpawnBeforeTheQuadKindExistsGivesKindZero) {
    sprite_system_init();  // kind table cleared, quad kind id stays as registered before
    // The stored id survives the second init, so it is reset by hand to reproduce the state before
    // registration. The key then holds the layer alone, 2 << 24.
    quad_kind_id_set(0);
    Sprite* r = sprite_spawn_rect(0xFFFFFFFFu, 0, 0, 4, 4, 0, 0, 1, 1, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 0);
    EXPECT_EQ(r->sort_key, 2u << 24);
}

TEST_F(QuadSpriteTest, SpawnsRefuseWhenThePoolIsFull) {
    // Fills the pool by allocating until null comes back. Both spawns must then return null as
    // well and leave the counts unchanged.
    while (sprite_alloc(0) != nullptr) {
    }
    EXPECT_EQ(sprite_spawn_rect(0, 0, 0, 1, 1, 0, 0, 1, 1, 0), nullptr);
    EXPECT_EQ(sprite_spawn_textured(&texture, 0, 0, 0, 0, 0, 1, 1, 0), nullptr);
    EXPECT_EQ(sprite_used_count(), SPRITE_MAX);
    EXPECT_EQ(sprite_update_count(), 0);
}

TEST_F(QuadSpriteTest, SetTextureReplacesSizeAndRectOnlyWhenGivenAnEntry) {
    Sprite* s = sprite_alloc(0);
    sprite_set_kind(s, quad_kind_id());
    sprite_set_size(s, 5, 6);
    sprite_set_tex_rect(s, 0.1f, 0.2f, 0.3f, 0.4f);
    // A null entry must leave the size and rectangle set above alone; a real entry replaces both,
    // with 256 by 128 and the full 0 to 1 range.
    sprite_set_texture(s, nullptr);
    EXPECT_EQ(quad_data(s)->width, 5.0f);
    EXPECT_EQ(quad_data(s)->tex_left, 0.1f);
    sprite_set_texture(s, &texture);
    EXPECT_EQ(quad_data(s)->width, 256.0f);
    EXPECT_EQ(quad_data(s)->height, 128.0f);
    EXPECT_EQ(quad_data(s)->tex_left, 0.0f);
    EXPECT_EQ(quad_data(s)->tex_right, 1.0f);
    // The bare entry setter changes nothing but the texture.
    sprite_set_size(s, 5, 6);
    sprite_set_texture_entry(s, nullptr);
    EXPECT_EQ(quad_data(s)->width, 5.0f);
    EXPECT_EQ(sprite_texture_entry(s), nullptr);
}

}  // namespace
