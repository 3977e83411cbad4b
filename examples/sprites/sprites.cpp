// sprites: thousands of sprites from the sample pack's two crops, "play" and "stop",
// drifting across the screen on three layers and spinning as they go, with sparks of a
// sprite kind of this program's own among them, and the frame rate and sprite count on
// screen. What it shows:
// - sprites that live as long as the program wants: taken from the pool with sprite_alloc,
//   moved by an update callback of their own every frame, and freed when the user removes
//   them (the panel behind the text is the other way: spawned anew every frame);
// - layers: layer 8 is the back and layer 0 the front. The far layer's sprites are small
//   and slow, the near layer's large and fast, and each layer's sparks have a colour of
//   their own, translucent in front of opaque, so where they cross one sees which is on
//   top;
// - a sprite kind of one's own beside the quad kind: its data layout, its init, its sort
//   bits and a batch draw that draws a whole run of sparks in one call. Inside a layer the
//   sort key orders the sprites (a larger key lies further back: the spark kind, registered
//   after the quad kind, has the larger id, so sparks lie behind the icons) and groups
//   them into runs of equal keys, one batch-draw call each.
// Keys: Right adds 512 sprites, Left removes the 512 added last; F5 quits. The pool holds
// SPRITE_MAX (5120) sprites; one of them is kept for the panel.
#include <cstdint>
#include <iterator>

#include "app/entry.h"
#include "app/frame_limiter.h"
#include "app/input.h"
#include "app/program.h"
#include "app/window.h"
#include "render/graphics.h"
#include "render/text.h"
#include "resources/texture_pack.h"
#include "scenes/scene_runner.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"
#include "util/angle_table.h"

constexpr int32_t SPRITES_AT_START = 2048;
constexpr int32_t SPRITES_PER_KEY = 512;
constexpr int32_t PANEL_SPRITES = 1;
constexpr int32_t SWARM_MAX = SPRITE_MAX - PANEL_SPRITES;
constexpr int32_t PANEL_HEIGHT = 24;
constexpr uint8_t PANEL_LAYER = 0;

// The three depths, back to front. Speeds are pixels a frame, scales relative to a crop's
// own 32 x 32 texels, spark sizes in pixels.
struct Depth {
    uint8_t layer;
    float speed;
    float scale;
    uint32_t icon_color;   // ARGB, multiplied with the crop's texels: far icons are dimmer
    float spark_size;
    uint32_t spark_color;  // ARGB
};
constexpr Depth DEPTHS[] = {
    {6, 0.5f, 0.375f, 0xFF606890u, 5.0f, 0xFF3050C0u},  // far: opaque blue sparks
    {4, 1.25f, 0.75f, 0xFFA0A8C0u, 9.0f, 0xA040C060u},  // middle: green sparks, alpha 0xA0
    {2, 2.5f, 1.0f, 0xFFFFFFFFu, 14.0f, 0x80F08020u},   // near: orange sparks, alpha 0x80
};
constexpr int32_t DEPTH_COUNT = static_cast<int32_t>(std::size(DEPTHS));

// Every other sprite is a spark; the others are icons.
constexpr int32_t SPARK_EVERY = 2;

// --- The spark kind ------------------------------------------------------------------
// A kind is a row of callbacks and a layout for the sprite's 512-byte data area.

struct SparkData {
    float x, y;    // centre, pixels
    float vx, vy;  // pixels a frame
    float size;    // side, pixels
    float angle;   // degrees
    float spin;    // degrees a frame
    uint32_t color;
};
static_assert(sizeof(SparkData) <= SPRITE_KIND_DATA_MAX, "a kind's data fits its limit");

static SparkData* spark_data(Sprite* sprite) { return reinterpret_cast<SparkData*>(sprite->data); }

static int32_t spark_kind = 0;  // the id sprite_kind_register gave; kinds last for the whole run

static void spark_init(Sprite* sprite) {
    spark_data(sprite)->color = 0xFFFFFFFFu;
    spark_data(sprite)->size = 4.0f;
}

// Sparks of one size class share a key, so they form one run; a larger class lies behind.
static uint16_t spark_sort_bits(Sprite* sprite) { return static_cast<uint16_t>(spark_data(sprite)->size / 4.0f); }

// The whole run in one call: four vertices a spark into one array, drawn with the quad
// kind's shared index table (two triangles a quad). The device keeps whatever state the
// last drawing left, so a kind sets all that its drawing relies on, once a run: here the
// vertex colour alone, alpha blended.
static void spark_batch_draw(Sprite** sprites, int32_t count) {
    static QuadVertex vertices[QUAD_TABLE_QUADS * 4];
    IDirect3DDevice9* device = graphics_device();
    device->SetFVF(QUAD_FVF);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (int32_t first = 0; first < count; first += QUAD_TABLE_QUADS) {
        const int32_t quads = count - first < QUAD_TABLE_QUADS ? count - first : QUAD_TABLE_QUADS;
        for (int32_t n = 0; n < quads; ++n) {
            const SparkData& s = *spark_data(sprites[first + n]);
            // The corners turned about the centre; pixel centres lie on whole numbers.
            const float c = table_cos_deg(s.angle) * s.size * 0.5f;
            const float d = table_sin_deg(s.angle) * s.size * 0.5f;
            const float corner_x[4] = {-c + d, c + d, -c - d, c - d};
            const float corner_y[4] = {-d - c, d - c, -d + c, d + c};
            for (int k = 0; k < 4; ++k) {
                QuadVertex& v = vertices[n * 4 + k];
                v = QuadVertex{s.x - 0.5f + corner_x[k], s.y - 0.5f + corner_y[k], 0.0f, 1.0f, s.color, 0.0f, 0.0f};
            }
        }
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(quads * 4),
                                       static_cast<UINT>(quads * 2), quad_index_table(), D3DFMT_INDEX16,
                                       vertices, sizeof(QuadVertex));
    }
}

// --- Motion: each sprite's own update callback, called once a frame -----------------

const Depth& depth_of(const Sprite* sprite) {
    for (const Depth& depth : DEPTHS) {
        if (depth.layer == sprite->layer) return depth;
    }
    return DEPTHS[0];
}

// Icons drift left at their layer's speed and come back in on the right; "play" spins one
// way and "stop" the other, and both breathe in size.
static int32_t icon_update(Sprite* sprite) {
    QuadSpriteData* q = quad_data(sprite);
    const Depth& depth = depth_of(sprite);
    q->x -= depth.speed;
    if (q->x < -32.0f) q->x += static_cast<float>(screen_width()) + 64.0f;
    q->angle += q->tex_left == 0.0f ? 0.03f : -0.02f;
    const float breath = 1.0f + 0.25f * table_sin(q->angle * 2.0f);
    q->scale_x = depth.scale * breath;
    q->scale_y = depth.scale * breath;
    return 0;  // nonzero would free the sprite
}

// Sparks fly straight and bounce off the screen's edges.
static int32_t spark_update(Sprite* sprite) {
    SparkData* s = spark_data(sprite);
    s->x += s->vx;
    s->y += s->vy;
    if (s->x < 0.0f || s->x > static_cast<float>(screen_width())) s->vx = -s->vx;
    if (s->y < PANEL_HEIGHT || s->y > static_cast<float>(screen_height())) s->vy = -s->vy;
    s->angle += s->spin;
    return 0;
}

// --- The scene: its whole state lives in the work area the runner hands it ----------

struct SpritesScene {
    uint32_t random;          // a fixed seed: every run draws the same
    int32_t count;            // sprites in the swarm, the newest last
    Sprite* swarm[SWARM_MAX];
};
static_assert(sizeof(SpritesScene) <= SCENE_WORK_SIZE, "the scene fits its work area");

static SpritesScene* scene_of(uint8_t* work) { return reinterpret_cast<SpritesScene*>(work); }

// 0 to 1, from a linear congruential step.
static float next_random(SpritesScene* scene) {
    scene->random = scene->random * 1664525u + 1013904223u;
    return static_cast<float>(scene->random >> 8) / 16777216.0f;
}

static Sprite* make_icon(SpritesScene* scene, const Depth& depth) {
    Sprite* sprite = sprite_alloc(0);
    if (sprite == nullptr) return nullptr;  // the pool is full
    sprite_set_kind(sprite, quad_kind_id());
    crop_apply_by_name(sprite, next_random(scene) < 0.5f ? "play" : "stop");
    sprite_set_pivot(sprite, 0.5f, 0.5f);
    sprite_set_position(sprite, next_random(scene) * static_cast<float>(screen_width()),
                        PANEL_HEIGHT + next_random(scene) * static_cast<float>(screen_height() - PANEL_HEIGHT));
    sprite_set_angle(sprite, next_random(scene) * 6.2831853f);
    sprite_set_color(sprite, depth.icon_color);
    sprite_set_layer(sprite, depth.layer);
    sprite_set_drawable(sprite);
    sprite_set_update(sprite, icon_update);
    return sprite;
}

static Sprite* make_spark(SpritesScene* scene, const Depth& depth) {
    Sprite* sprite = sprite_alloc(0);
    if (sprite == nullptr) return nullptr;
    sprite_set_kind(sprite, spark_kind);
    SparkData* s = spark_data(sprite);
    s->x = next_random(scene) * static_cast<float>(screen_width());
    s->y = PANEL_HEIGHT + next_random(scene) * static_cast<float>(screen_height() - PANEL_HEIGHT);
    const float heading = next_random(scene) * 360.0f;
    s->vx = table_cos_deg(heading) * depth.speed;
    s->vy = table_sin_deg(heading) * depth.speed;
    s->size = depth.spark_size * (0.6f + 0.8f * next_random(scene));
    s->spin = 2.0f + next_random(scene) * 4.0f;
    s->color = depth.spark_color;
    sprite_set_layer(sprite, depth.layer);
    sprite_set_drawable(sprite);
    sprite_set_update(sprite, spark_update);
    return sprite;
}

static void swarm_add(SpritesScene* scene, int32_t n) {
    for (int32_t i = 0; i < n && scene->count < SWARM_MAX; ++i) {
        const Depth& depth = DEPTHS[scene->count % DEPTH_COUNT];
        Sprite* sprite = scene->count % SPARK_EVERY == 0 ? make_spark(scene, depth) : make_icon(scene, depth);
        if (sprite == nullptr) return;
        scene->swarm[scene->count++] = sprite;
    }
}

static void swarm_remove(SpritesScene* scene, int32_t n) {
    for (int32_t i = 0; i < n && scene->count > 0; ++i) sprite_free(scene->swarm[--scene->count]);
}

static void sprites_init(uint8_t* work, int32_t) {
    SpritesScene* scene = scene_of(work);
    scene->random = 12345u;
    scene->count = 0;
    if (spark_kind == 0) {
        spark_kind = sprite_kind_register(spark_batch_draw, spark_init, nullptr, spark_sort_bits,
                                          static_cast<int32_t>(sizeof(SparkData)));
    }
    texture_pack_load("sample.pak");  // registers the texture "icons" and its crops
    graphics_set_clear_color(0xFF101828u);
    swarm_add(scene, SPRITES_AT_START);
}

static int32_t sprites_update(uint8_t* work, int32_t) {
    SpritesScene* scene = scene_of(work);
    if (key_trig_right()) swarm_add(scene, SPRITES_PER_KEY);
    if (key_trig_left()) swarm_remove(scene, SPRITES_PER_KEY);

    // The panel lives one frame: spawned now, drawn in this frame, freed at its end.
    sprite_spawn_rect(0xE0000000u, 0.0f, 0.0f, static_cast<float>(screen_width()), PANEL_HEIGHT, 0.0f, 0.0f,
                      1.0f, 1.0f, PANEL_LAYER);
    float measured = 0.0f;
    frame_rate_get(&measured, nullptr);
    text_print_at(frame_text_buffer(), 8, 4, 0xFFFFFFFFu, "%d sprites of %d   %.1f fps   Right: add   Left: remove",
                  scene->count, SWARM_MAX, static_cast<double>(measured));
    return 0;  // the scene never ends by itself
}

static const SceneEntry SCENES[] = {
    {"SPRITES", sprites_init, sprites_update, nullptr, nullptr},
};

static const ProgramDesc PROGRAM = {
    .name = "sprites",
    .title = "pakro sprites",
    .window_class = "pakro_sprites",
    .scene_table = SCENES,
    .scene_count = static_cast<int32_t>(std::size(SCENES)),
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, PROGRAM);
}
