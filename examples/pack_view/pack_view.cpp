// pack_view: shows what a texture pack holds, as pakro-pack wrote it. Each texture of the
// pack is drawn as large as the window allows, over a checkerboard that shows its
// transparent parts, with every crop that lies on it outlined and named.
//     pack_view [PACK]    (default: the sample pack, data/texture/sample.pak beside it)
// What it shows:
// - reading a pack: texture_pack_read registers each image of the pack in the texture
//   registry under its stored name and adds the pack's crops to the crop list;
// - registry marks: a mark taken before the read tells this pack's textures (everything
//   registered after it) from the framework's own; a scene that ended would release to it
//   and free them (this one runs until the program ends, which frees every texture);
// - crops: a crop is a rectangle of a texture in texture coordinates (0 to 1), which it
//   names rather than points at;
// - a texture of one's own: the checkerboard is made with texture_create and filled
//   through LockRect, then repeated by the texture coordinates (wrap addressing).
// Keys: Down or Right shows the next texture, Up or Left the one before; F5 quits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "app/entry.h"
#include "app/input.h"
#include "app/options.h"
#include "app/program.h"
#include "app/window.h"
#include "render/graphics.h"
#include "render/text.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "scenes/scene_runner.h"
#include "sprites/quad_kind.h"
#include "sprites/quad_sprite.h"

constexpr int32_t TEXTURES_MAX = 256;  // textures listed; a pack with more shows its first ones
constexpr int32_t MARGIN = 16;
constexpr int32_t TITLE_HEIGHT = 40;
constexpr int32_t CHECKER_SIDE = 32;  // texels; cells of 8
constexpr uint32_t OUTLINE_COLOR = 0xFF00FFFFu;
constexpr uint32_t LABEL_COLOR = 0xFFFFFF40u;
constexpr uint8_t CHECKER_LAYER = 8;
constexpr uint8_t TEXTURE_LAYER = 6;
constexpr uint8_t OUTLINE_LAYER = 4;

// The pack to show, made absolute in the start-up folder before the program moves to its
// own; empty for the sample pack.
static char pack_path[OPTIONS_PATH_SIZE];

struct PackViewScene {
    RegistryMark mark;  // taken before the pack was read
    TextureEntry* checker;
    TextureEntry* textures[TEXTURES_MAX];
    int32_t texture_count;
    int32_t shown;
};
static_assert(sizeof(PackViewScene) <= SCENE_WORK_SIZE, "the scene fits its work area");

static PackViewScene* scene_of(uint8_t* work) { return reinterpret_cast<PackViewScene*>(work); }

// Two greys in cells of 8 texels, as A8R8G8B8 texels written row by row through the
// locked rectangle (whose rows are Pitch bytes apart).
static TextureEntry* checker_make() {
    TextureEntry* entry = texture_create(graphics_device(), "checker", CHECKER_SIDE, CHECKER_SIDE, D3DFMT_A8R8G8B8);
    if (entry == nullptr) return nullptr;
    D3DLOCKED_RECT locked;
    if (entry->d3d_texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return entry;
    for (int32_t y = 0; y < CHECKER_SIDE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int32_t x = 0; x < CHECKER_SIDE; ++x) row[x] = ((x / 8 + y / 8) % 2 == 0) ? 0xFF505050u : 0xFF707070u;
    }
    entry->d3d_texture->UnlockRect(0);
    return entry;
}

static void pack_view_init(uint8_t* work, int32_t) {
    PackViewScene* scene = scene_of(work);
    std::memset(scene, 0, sizeof *scene);
    scene->checker = checker_make();
    registry_mark(&scene->mark);
    if (pack_path[0] != '\0') {
        texture_pack_read(pack_path, PACK_KEY);
    } else {
        texture_pack_load("sample.pak");
    }
    // The list holds entries in registration order: the pack's come after the mark.
    int32_t index = 0;
    for (TextureEntry* entry = texture_registry().textures; entry != nullptr; entry = entry->next, ++index) {
        if (index >= scene->mark && scene->texture_count < TEXTURES_MAX) scene->textures[scene->texture_count++] = entry;
    }
}

// A 1-pixel frame around a rectangle, as four one-frame rectangles.
static void outline(float x, float y, float w, float h) {
    sprite_spawn_rect(OUTLINE_COLOR, x - 1.0f, y - 1.0f, w + 2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, OUTLINE_LAYER);
    sprite_spawn_rect(OUTLINE_COLOR, x - 1.0f, y + h, w + 2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, OUTLINE_LAYER);
    sprite_spawn_rect(OUTLINE_COLOR, x - 1.0f, y, 1.0f, h, 0.0f, 0.0f, 1.0f, 1.0f, OUTLINE_LAYER);
    sprite_spawn_rect(OUTLINE_COLOR, x + w, y, 1.0f, h, 0.0f, 0.0f, 1.0f, 1.0f, OUTLINE_LAYER);
}

static int32_t pack_view_update(uint8_t* work, int32_t) {
    PackViewScene* scene = scene_of(work);
    const int32_t text = frame_text_buffer();
    const char* pack = pack_path[0] != '\0' ? pack_path : "data/texture/sample.pak";
    if (scene->texture_count == 0) {
        text_print_at(text, MARGIN, MARGIN, 0xFFFFFFFFu, "%s holds no texture that loads", pack);
        return 0;
    }
    const int32_t step = key_trig_down() + key_trig_right() - key_trig_up() - key_trig_left();
    scene->shown = ((scene->shown + step) % scene->texture_count + scene->texture_count) % scene->texture_count;
    TextureEntry* texture = scene->textures[scene->shown];

    // The texture as large as the area below the title allows, aspect kept, centred.
    const float area_w = static_cast<float>(screen_width() - 2 * MARGIN);
    const float area_h = static_cast<float>(screen_height() - TITLE_HEIGHT - MARGIN);
    const float tw = static_cast<float>(texture->tex_width);
    const float th = static_cast<float>(texture->tex_height);
    const float zoom = area_w / tw < area_h / th ? area_w / tw : area_h / th;
    const float w = static_cast<float>(static_cast<int32_t>(tw * zoom));
    const float h = static_cast<float>(static_cast<int32_t>(th * zoom));
    const float x = static_cast<float>(static_cast<int32_t>((static_cast<float>(screen_width()) - w) / 2.0f));
    const float y = static_cast<float>(static_cast<int32_t>(TITLE_HEIGHT + (area_h - h) / 2.0f));

    // The checkerboard: one texel a pixel, its texture coordinates running past 1 so the
    // 32 x 32 texture repeats across the rectangle.
    Sprite* board = sprite_spawn_textured(scene->checker, 0xFFFFFFFFu, x, y, 0.0f, 0.0f, 1.0f, 1.0f, CHECKER_LAYER);
    if (board != nullptr) {
        sprite_set_size(board, w, h);
        sprite_set_tex_rect(board, 0.0f, 0.0f, w / CHECKER_SIDE, h / CHECKER_SIDE);
    }
    Sprite* image = sprite_spawn_textured(texture, 0xFFFFFFFFu, x, y, 0.0f, 0.0f, 1.0f, 1.0f, TEXTURE_LAYER);
    if (image != nullptr) sprite_set_size(image, w, h);

    int32_t crops = 0;
    for (const CropEntry* crop = texture_registry().crops; crop != nullptr; crop = crop->next) {
        if (std::strcmp(crop->texture_name, texture->name) != 0) continue;
        const float cx = x + crop->u * w;
        const float cy = y + crop->v * h;
        outline(cx, cy, crop->du * w, crop->dv * h);
        text_print_at(text, static_cast<int32_t>(cx) + 3, static_cast<int32_t>(cy) + 2, LABEL_COLOR, "%s", crop->name);
        ++crops;
    }
    text_print_at(text, MARGIN, 4, 0xFFFFFFFFu, "%s", pack);
    text_print_at(text, MARGIN, 20, 0xFFFFFFFFu, "texture %d of %d: %s, %d x %d texels, %d crops   Up/Down: texture",
                  scene->shown + 1, scene->texture_count, texture->name, texture->tex_width, texture->tex_height, crops);
    return 0;
}

// The program's own argument: the pack file, from the folder the program was started in.
static int pack_view_args(int32_t count, const char* const* args, std::string* error) {
    if (count > 1) {
        *error = options_unknown(args[1]);
        return 0;
    }
    if (count == 1) return options_take_path("PACK", args[0], pack_path, error);
    return 1;
}

static const SceneEntry SCENES[] = {
    {"PACK_VIEW", pack_view_init, pack_view_update, nullptr, nullptr},
};

static const ProgramDesc PROGRAM = {
    .name = "pack_view",
    .title = "pakro pack_view",
    .window_class = "pakro_pack_view",
    .scene_table = SCENES,
    .scene_count = static_cast<int32_t>(std::size(SCENES)),
    .args = pack_view_args,
    .usage = "usage: pack_view [PACK] [OPTION]...\n"
             "\n"
             "  PACK                  the texture pack to show (default data/texture/sample.pak beside pack_view)\n"
             "\n",
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, PROGRAM);
}
