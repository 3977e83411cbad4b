// The sprite pool: allocation order, release, kinds, layers, the per-frame passes and
// owner handles, on the real static pool.
#include <gtest/gtest.h>

#include <vector>

#include "sprites/draw_list.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"

namespace {

// Plain functions serve as callbacks and cannot capture a test's locals, so they count in these
// globals, which SetUp zeroes for each test.
int g_release_calls = 0;
int g_kind_release_calls = 0;
int g_init_calls = 0;
void count_release(Sprite*) { ++g_release_calls; }
void count_kind_release(Sprite*) { ++g_kind_release_calls; }
void count_init(Sprite*) { ++g_init_calls; }
// A non-zero result asks the update pass to free the sprite; zero keeps it.
int32_t update_free_me(Sprite*) { return 1; }
int32_t update_keep_me(Sprite*) { return 0; }

class SpritePoolTest : public ::testing::Test {
protected:
    // The pool is static and outlives a test, so each test starts it afresh. This also clears the
    // registered kinds, which is why tests can expect ids to start at 1.
    void SetUp() override {
        sprite_system_init();
        g_release_calls = g_kind_release_calls = g_init_calls = 0;
    }
    void TearDown() override { sprite_system_shutdown(); }
};

// Follows the forward links only, so the result shows the order from the head. Back links need
// their own checks, as in the layer test.
std::vector<Sprite*> layer_members(int layer) {
    std::vector<Sprite*> out;
    for (Sprite* s = sprite_pool().layer_head[layer]; s != nullptr; s = s->layer_next) {
        out.push_back(s);
    }
    return out;
}

TEST_F(SpritePoolTest, AllocatesEveryRecordInIndexOrderThenRefuses) {
    SpritePool& pool = sprite_pool();
    for (int i = 0; i < SPRITE_MAX; ++i) {
        Sprite* s = sprite_alloc(0);
        ASSERT_EQ(s, &pool.sprites[i]) << "allocation " << i;
    }
    EXPECT_EQ(sprite_used_count(), SPRITE_MAX);
    EXPECT_EQ(sprite_alloc(0), nullptr);
    EXPECT_EQ(sprite_used_count(), SPRITE_MAX);
    // The used list holds the most recent allocation first.
    EXPECT_EQ(pool.used_head, &pool.sprites[SPRITE_MAX - 1]);
}

TEST_F(SpritePoolTest, NewSpriteIsZeroedOnLayerZeroAndFreedRecordComesBackFirst) {
    // Owner 7 was not obtained from owner_handle_alloc: the pool stores the number as given.
    Sprite* a = sprite_alloc(7);
    Sprite* b = sprite_alloc(0);
    EXPECT_EQ(a->flags, SPRITE_ALLOCATED);
    EXPECT_EQ(a->owner, 7);
    EXPECT_EQ(a->layer, 0);
    EXPECT_EQ(a->kind, 0);
    EXPECT_EQ(layer_members(0), (std::vector<Sprite*>{b, a}));

    // Dirties the record first, so that the zero and null checks below prove that allocation
    // clears it and does not just find it clean.
    quad_data(a)->x = 12.0f;
    a->on_release = count_release;
    sprite_free(a);
    EXPECT_EQ(layer_members(0), (std::vector<Sprite*>{b}));
    Sprite* again = sprite_alloc(0);
    EXPECT_EQ(again, a);
    EXPECT_EQ(quad_data(again)->x, 0.0f);
    EXPECT_EQ(again->on_release, nullptr);
}

TEST_F(SpritePoolTest, DoubleFreeCountsOnceAndCallsReleaseOnce) {
    int32_t kind = sprite_kind_register(nullptr, nullptr, count_kind_release, nullptr, 0);
    Sprite* s = sprite_alloc(0);
    sprite_set_kind(s, kind);
    s->on_release = count_release;
    // A second live sprite makes a double decrement visible: two allocated and one freed leaves 1,
    // while counting the repeated free would give 0.
    sprite_alloc(0);
    sprite_free(s);
    sprite_free(s);
    sprite_free(nullptr);
    EXPECT_EQ(sprite_used_count(), 1);
    EXPECT_EQ(g_release_calls, 1);
    EXPECT_EQ(g_kind_release_calls, 1);
}

TEST_F(SpritePoolTest, KindIdsAreHandedOutLowestFirstAndRefusedWhenFullOrTooLarge) {
    // 256 is the largest accepted size. The refusal returns 0 and uses up no slot, as the loop
    // below still starts at id 1.
    EXPECT_EQ(sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 257), 0);
    for (int32_t id = 1; id < SPRITE_KIND_SLOTS; ++id) {
        EXPECT_EQ(sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 256), id);
    }
    // Id 0 means no kind, so the table is full after SPRITE_KIND_SLOTS - 1 registrations.
    EXPECT_EQ(sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 0), 0);
    // Resetting the pool keeps the kinds; initialising the system clears them.
    sprite_system_reset();
    EXPECT_EQ(sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 0), 0);
    sprite_system_init();
    EXPECT_EQ(sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 0), 1);
}

TEST_F(SpritePoolTest, KindIsSetOnceAndGoesIntoTheBaseKeyOnly) {
    int32_t first = sprite_kind_register(nullptr, count_init, nullptr, nullptr, 0);
    int32_t second = sprite_kind_register(nullptr, count_init, nullptr, nullptr, 0);
    Sprite* s = sprite_alloc(0);
    sprite_set_layer(s, 4);
    sprite_set_kind(s, second);
    EXPECT_EQ(s->kind, second);
    // The layer sits from bit 24 up and the kind from bit 20. With layer 4 and kind 2 the base key
    // is 0x04200000, while the sort key stays 0x04000000 until a later sprite_set_layer copies the
    // kind into it.
    EXPECT_EQ(s->base_key, 4u << 24 | static_cast<uint32_t>(second) << 20);
    EXPECT_EQ(s->sort_key, 4u << 24);
    // A sprite that already has a kind ignores another one: the kind and the key stay, and the
    // init callback does not run again, so its count remains 1.
    sprite_set_kind(s, first);
    EXPECT_EQ(s->kind, second);
    EXPECT_EQ(s->base_key, 4u << 24 | static_cast<uint32_t>(second) << 20);
    EXPECT_EQ(g_init_calls, 1);
}

TEST_F(SpritePoolTest, QuadKindGetsIdOneAndWritesItsDefaults) {
    quad_kind_register();
    // Id 1 depends on the quad kind being the first one registered after the system is
    // initialised.
    ASSERT_EQ(quad_kind_id(), 1);
    Sprite* s = sprite_alloc(0);
    sprite_set_kind(s, quad_kind_id());
    const QuadSpriteData& q = *quad_data(s);
    // Setting the kind also moves the sprite from layer 0 to 6, so it must leave the old list. The
    // base key becomes 0x06100000, and the sort key has the new layer but no kind bits.
    EXPECT_EQ(s->layer, 6);
    EXPECT_EQ(s->base_key, 6u << 24 | 1u << 20);
    EXPECT_EQ(s->sort_key, 6u << 24);
    EXPECT_EQ(layer_members(6), (std::vector<Sprite*>{s}));
    EXPECT_TRUE(layer_members(0).empty());
    EXPECT_EQ(q.color, 0xFFFFFFFFu);
    EXPECT_EQ(q.scale_x, 1.0f);
    EXPECT_EQ(q.scale_y, 1.0f);
    EXPECT_EQ(q.tex_left, 0.0f);
    EXPECT_EQ(q.tex_top, 0.0f);
    EXPECT_EQ(q.tex_right, 1.0f);
    EXPECT_EQ(q.tex_bottom, 1.0f);
    // In Direct3D numbering 5 is D3DBLEND_SRCALPHA and 6 is D3DBLEND_INVSRCALPHA, the usual alpha
    // blend.
    EXPECT_EQ(q.src_blend, 5);
    EXPECT_EQ(q.dst_blend, 6);
    EXPECT_EQ(q.texture, nullptr);
}

TEST_F(SpritePoolTest, SetLayerMovesToTheHeadAndRewritesBothKeys) {
    int32_t kind = sprite_kind_register(nullptr, nullptr, nullptr, nullptr, 0);
    Sprite* a = sprite_alloc(0);
    Sprite* b = sprite_alloc(0);
    Sprite* c = sprite_alloc(0);
    sprite_set_kind(a, kind);
    // Each move inserts at the head, so handling a, b, c in turn leaves them as c, b, a.
    for (Sprite* s : {a, b, c}) sprite_set_layer(s, 3);
    EXPECT_EQ(layer_members(3), (std::vector<Sprite*>{c, b, a}));
    EXPECT_EQ(a->base_key >> 24, 3u);
    // Here the layer is set after the kind, so the sort key carries both: layer 3 and kind 1 give
    // 0x03100000.
    EXPECT_EQ(a->sort_key, 3u << 24 | static_cast<uint32_t>(kind) << 20);
    // The same layer again moves the sprite to the head; the middle unlinks cleanly.
    sprite_set_layer(a, 3);
    EXPECT_EQ(layer_members(3), (std::vector<Sprite*>{a, c, b}));
    sprite_set_layer(c, 8);
    EXPECT_EQ(layer_members(3), (std::vector<Sprite*>{a, b}));
    EXPECT_EQ(layer_members(8), (std::vector<Sprite*>{c}));
    sprite_free(a);
    EXPECT_EQ(layer_members(3), (std::vector<Sprite*>{b}));
    // After the head is freed, the next sprite must take its place with no back link to the freed
    // record.
    EXPECT_EQ(b->layer_prev, nullptr);
}

TEST_F(SpritePoolTest, UpdatePassFreesOnNonZeroAndCountsFrames) {
    // A pass over an empty pool still counts as a frame.
    sprite_update_all();
    EXPECT_EQ(sprite_frame_count(), 1);

    Sprite* keep = sprite_alloc(0);
    Sprite* drop = sprite_alloc(0);
    Sprite* none = sprite_alloc(0);
    sprite_set_update(keep, update_keep_me);
    sprite_set_update(drop, update_free_me);
    sprite_set_update(none, nullptr);
    // The null callback keeps the third sprite off the update list, so only two are counted.
    EXPECT_EQ(sprite_update_count(), 2);
    EXPECT_EQ(none->flags & SPRITE_ON_UPDATE_LIST, 0u);
    // The update list holds the most recent addition first.
    EXPECT_EQ(sprite_pool().update_head, drop);

    // The sprite to be freed is the head of the update list, so the pass has to go on to the next
    // one after unlinking the current one. The survivor must end up as head with a null back link.
    sprite_update_all();
    EXPECT_EQ(sprite_frame_count(), 2);
    EXPECT_EQ(sprite_used_count(), 2);
    EXPECT_EQ(sprite_update_count(), 1);
    EXPECT_EQ(drop->flags & SPRITE_ALLOCATED, 0u);
    EXPECT_EQ(sprite_pool().update_head, keep);
    EXPECT_EQ(keep->update_prev, nullptr);
}

TEST_F(SpritePoolTest, TransientSpritesGoAtTheEndOfTheFrameOthersStay) {
    Sprite* stay = sprite_alloc(0);
    sprite_set_update(stay, update_keep_me);
    int before = sprite_used_count();
    Sprite* t1 = sprite_alloc(0);
    Sprite* t2 = sprite_alloc(0);
    sprite_mark_transient(t1);
    sprite_set_update(t2, update_keep_me);
    sprite_mark_transient(t2);
    sprite_mark_transient(t2);
    EXPECT_EQ(t2->flags & SPRITE_RELEASE_MASK, SPRITE_TRANSIENT);
    // The release field's other bit, which only an owner writes directly, releases too;
    // marking the sprite transient clears it.
    const uint32_t owner_bit = SPRITE_RELEASE_MASK & ~SPRITE_TRANSIENT;
    Sprite* t3 = sprite_alloc(0);
    sprite_set_update(t3, update_keep_me);
    t3->flags |= owner_bit;
    Sprite* t4 = sprite_alloc(0);
    t4->flags |= owner_bit;
    sprite_mark_transient(t4);
    EXPECT_EQ(t4->flags & SPRITE_RELEASE_MASK, SPRITE_TRANSIENT);
    // Only three sprites were given an update function, yet five are listed: marking t1 and t4
    // transient put them on the update list too. Marking t2, already listed, adds nothing. Writing
    // the release bit directly does not list a sprite, so t3 gets its place from
    // sprite_set_update.
    EXPECT_EQ(sprite_update_count(), 5);

    sprite_release_transients();
    EXPECT_EQ(sprite_used_count(), before);
    EXPECT_EQ(sprite_update_count(), 1);
    EXPECT_EQ(sprite_pool().update_head, stay);
    EXPECT_NE(stay->flags & SPRITE_ALLOCATED, 0u);
}

TEST_F(SpritePoolTest, OwnerHandlesAllocFreeKeepAndSweep) {
    EXPECT_EQ(owner_handle_alloc(), 1);
    EXPECT_EQ(owner_handle_alloc(), 2);
    owner_handle_free(1);
    // Freeing a free handle or handle 0 changes nothing, so the count goes from 2 to 1 and not
    // lower. The next allocation takes the lowest free number, 1, and the one after it 3.
    owner_handle_free(1);
    owner_handle_free(0);
    EXPECT_EQ(owner_handle_count(), 1);
    EXPECT_EQ(owner_handle_alloc(), 1);
    int32_t kept = owner_handle_alloc();
    EXPECT_EQ(kept, 3);
    owner_handle_keep(kept);
    owner_handle_keep(4);  // not allocated: stays free
    EXPECT_EQ(owner_handle_table().flags[4], 0);

    Sprite* of1 = sprite_alloc(1);
    Sprite* of2 = sprite_alloc(2);
    Sprite* of_kept = sprite_alloc(kept);
    Sprite* unowned = sprite_alloc(0);
    // The sweep frees each handle without the kept flag together with its sprites. Handles 1 and 2
    // go, handle 3 stays with its flag still set, and owner 0 is left alone.
    owner_handles_sweep();
    EXPECT_EQ(of1->flags & SPRITE_ALLOCATED, 0u);
    EXPECT_EQ(of2->flags & SPRITE_ALLOCATED, 0u);
    EXPECT_NE(of_kept->flags & SPRITE_ALLOCATED, 0u);
    EXPECT_NE(unowned->flags & SPRITE_ALLOCATED, 0u);
    EXPECT_EQ(owner_handle_count(), 1);
    EXPECT_EQ(owner_handle_table().flags[kept], OWNER_HANDLE_ALLOCATED | OWNER_HANDLE_KEPT);
    EXPECT_EQ(owner_handle_alloc(), 1);

    // Owner 0 frees nothing, although unowned sprites carry it.
    sprite_free_owned(0);
    EXPECT_EQ(sprite_used_count(), 2);
}

TEST_F(SpritePoolTest, OwnerHandlesRunOutAtTheLastSlot) {
    // Slot 0 is never handed out, because 0 is the failure value and marks unowned sprites. That
    // leaves OWNER_HANDLE_SLOTS - 1 handles.
    for (int32_t h = 1; h < OWNER_HANDLE_SLOTS; ++h) ASSERT_EQ(owner_handle_alloc(), h);
    EXPECT_EQ(owner_handle_alloc(), 0);
    EXPECT_EQ(owner_handle_count(), OWNER_HANDLE_SLOTS - 1);
    // Unlike the kinds, the owner handles are cleared by a reset.
    sprite_system_reset();
    EXPECT_EQ(owner_handle_count(), 0);
    EXPECT_EQ(owner_handle_alloc(), 1);
}

TEST_F(SpritePoolTest, FreeOwnedWalksPastFreedSprites) {
    Sprite* a = sprite_alloc(5);
    Sprite* b = sprite_alloc(5);
    Sprite* other = sprite_alloc(6);
    Sprite* c = sprite_alloc(5);
    // The used list reads c, other, b, a, so the walk must find its next sprite although the
    // current one is being freed, and must step over the one of owner 6. Freeing c, b, a in that
    // order puts a on top of the free list.
    sprite_free_owned(5);
    EXPECT_EQ(sprite_used_count(), 1);
    EXPECT_EQ(sprite_pool().used_head, other);
    EXPECT_EQ(other->pool_prev, nullptr);
    EXPECT_EQ(other->pool_next, nullptr);
    // Freed records head the free list, the last one freed first.
    EXPECT_EQ(sprite_pool().free_head, a);
    EXPECT_EQ(sprite_alloc(0), a);
    EXPECT_EQ(sprite_alloc(0), b);
    EXPECT_EQ(sprite_alloc(0), c);
}

TEST_F(SpritePoolTest, ResetDropsEverythingWithoutReleaseCallbacks) {
    Sprite* s = sprite_alloc(0);
    s->on_release = count_release;
    sprite_mark_transient(s);
    // Each kind of state is made non-default before the reset: a hidden group, an owner handle, a
    // counted frame and a listed sprite. Otherwise the zero checks would prove nothing.
    sprite_group_set_visible(3, 0);
    owner_handle_alloc();
    sprite_update_all();
    sprite_system_reset();
    // A reset discards sprites without freeing them one by one, so whatever on_release would have
    // cleaned up is not cleaned up here.
    EXPECT_EQ(g_release_calls, 0);
    EXPECT_EQ(sprite_used_count(), 0);
    EXPECT_EQ(sprite_update_count(), 0);
    EXPECT_EQ(sprite_frame_count(), 0);
    EXPECT_EQ(sprite_pool().group_hidden[3], 0);
    EXPECT_EQ(sprite_pool().update_head, nullptr);
    EXPECT_EQ(owner_handle_count(), 0);
    EXPECT_EQ(sprite_alloc(0), &sprite_pool().sprites[0]);
}

}  // namespace
