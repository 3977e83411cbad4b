// The quad kind's batch draw through the recording wrapper around the real device: the
// fixed states once per run in their order, per-sprite blend switches and restores, the
// texture bind and the draw call with the shared indices and the sprite's vertices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/graphics.h"
#include "resources/texture_registry.h"
#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"
#include "tests/support/recording_device.h"

namespace {

// The sixteen calls a run opens with, compared as an exact prefix, so a reordered or repeated
// state fails the tests. States 19 and 20 carry the source and destination blend factors; 5 and 6
// are the values every per-sprite restore must return to.
const std::vector<std::string> FIXED_STATES = {
    "SetVertexShader(null)",        "SetFVF(324)",
    "SetRenderState(27,1)",         "SetRenderState(19,5)",
    "SetRenderState(20,6)",         "SetRenderState(14,0)",
    "SetRenderState(22,1)",         "SetRenderState(23,8)",
    "SetTextureStageState(0,1,4)",  "SetTextureStageState(0,2,2)",
    "SetTextureStageState(0,3,0)",  "SetTextureStageState(0,4,4)",
    "SetTextureStageState(0,5,2)",  "SetTextureStageState(0,6,0)",
    "SetSamplerState(0,5,2)",       "SetSamplerState(0,6,2)",
};
// One quad as a triangle list: four vertices, two triangles, and a stride of 28 bytes, which is
// seven 4-byte fields. Pointers are recorded as "ptr", so this text cannot tell which sprite was
// drawn; vertex contents need a separate check.
const char* const DRAW = "DrawIndexedPrimitiveUP(4,0,4,2,ptr,101,28)";

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class QuadDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        IDirect3DDevice9* real = d3d9_test_create_device(64, 64, D3DFMT_X8R8G8B8);
        ASSERT_NE(real, nullptr);
        rec = new test::RecordingDevice(real);
        // The local reference is dropped here, so from now on the device lives through the
        // wrapper.
        real->Release();
        saved_device = graphics_state().device;
        // quad_batch_draw takes no device argument. Putting the recorder in the shared graphics
        // state is what routes its calls here, and TearDown must put the saved pointer back.
        graphics_state().device = rec;
        texture_registry_init();
        sprite_system_init();
        quad_kind_register();
        texture = texture_create(rec, "tex", 8, 8, D3DFMT_A8R8G8B8);
        ASSERT_NE(texture, nullptr);
        // The texture was created through the recorder, so its calls are dropped; otherwise the
        // expected lists would not begin at the first fixed state.
        rec->clear();
    }
    // Sprites and textures go before the wrapper they were made with. TearDown also runs after a
    // fatal failure in SetUp, hence the null test on rec.
    void TearDown() override {
        sprite_system_shutdown();
        texture_registry_shutdown();
        graphics_state().device = saved_device;
        if (rec != nullptr) rec->Release();
    }

    Sprite* rect(float x, uint8_t layer = 6) {
        return sprite_spawn_rect(0xFFFFFFFFu, x, 4, 8, 8, 0, 0, 1, 1, layer);
    }

    test::RecordingDevice* rec = nullptr;
    IDirect3DDevice9* saved_device = nullptr;
    TextureEntry* texture = nullptr;
};

TEST_F(QuadDrawTest, ARunSetsTheFixedStatesOnceThenBindsAndDrawsEachSprite) {
    Sprite* a = rect(1);
    Sprite* b = rect(2);
    Sprite* c = rect(3);
    sprite_set_texture(b, texture);
    Sprite* run[3] = {a, b, c};
    // Called directly, without the draw list, so the drawing order is simply the array order.
    quad_batch_draw(run, 3);

    // The untextured sprites bind null explicitly. Without the last SetTexture(0,null), c would be
    // drawn with the texture left over from b.
    EXPECT_EQ(rec->texts(), concat(FIXED_STATES, {"SetTexture(0,null)", DRAW, "SetTexture(0,tex)",
                                                  DRAW, "SetTexture(0,null)", DRAW}));
    // After the 16 fixed states each sprite adds a bind and a draw: offsets 0 and 1 belong to a, 2
    // and 3 to b. Offset 2 is therefore the bind of b.
    EXPECT_EQ(rec->calls()[FIXED_STATES.size() + 2].args[1],
              reinterpret_cast<uintptr_t>(static_cast<IDirect3DBaseTexture9*>(texture->d3d_texture)));

    const test::DeviceCall& draw = rec->calls()[FIXED_STATES.size() + 3];
    EXPECT_EQ(draw.indices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 1}));
    std::vector<QuadVertex> got = draw.vertices_as<QuadVertex>();
    QuadVertex want[4];
    // The builder gives the reference here, so this proves that b's own data reached the draw
    // call; whether the corners are right is tested in the vertex cases of the quad tests.
    quad_build_vertices(*quad_data(b), want);
    ASSERT_EQ(got.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(got[k].x, want[k].x) << k;
        EXPECT_EQ(got[k].y, want[k].y) << k;
        EXPECT_EQ(got[k].u, want[k].u) << k;
        EXPECT_EQ(got[k].diffuse, 0xFFFFFFFFu) << k;
    }
}

TEST_F(QuadDrawTest, OwnBlendFactorsAreSwitchedAroundTheirSpriteOnly) {
    Sprite* src_only = rect(1);
    Sprite* plain = rect(2);
    Sprite* both = rect(3);
    // The destination factor equals the fixed one, so only state 19 is expected to change and be
    // restored. The sprite called both differs in the two factors and needs two switches and two
    // restores.
    sprite_set_blend(src_only, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
    sprite_set_blend(both, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    Sprite* run[3] = {src_only, plain, both};
    quad_batch_draw(run, 3);

    EXPECT_EQ(rec->texts(), concat(FIXED_STATES, {
                                                     "SetRenderState(19,2)",
                                                     "SetTexture(0,null)",
                                                     DRAW,
                                                     "SetRenderState(19,5)",
                                                     "SetTexture(0,null)",
                                                     DRAW,
                                                     "SetRenderState(19,9)",
                                                     "SetRenderState(20,1)",
                                                     "SetTexture(0,null)",
                                                     DRAW,
                                                     "SetRenderState(19,5)",
                                                     "SetRenderState(20,6)",
                                                 }));
}

TEST_F(QuadDrawTest, DispatchCallsTheBatchDrawOncePerRunOfEqualKeys) {
    rect(1, 5);
    rect(2, 5);
    rect(3, 5);
    rect(4, 2);
    draw_list_build();
    // Layer 5 holds three sprites with equal keys and layer 2 holds one, which makes two runs. The
    // fixed states are set twice while four quads are drawn, the further layer first.
    draw_list_render_layers(0, 8);
    EXPECT_EQ(rec->count("SetFVF"), 2);
    EXPECT_EQ(rec->count("SetVertexShader"), 2);
    EXPECT_EQ(rec->count("DrawIndexedPrimitiveUP"), 4);
    std::vector<std::string> fvf_and_draws = rec->texts({"SetFVF", "DrawIndexedPrimitiveUP"});
    EXPECT_EQ(fvf_and_draws,
              (std::vector<std::string>{"SetFVF(324)", DRAW, DRAW, DRAW, "SetFVF(324)", DRAW}));
}

}  // namespace
