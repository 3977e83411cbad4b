// launcher: three small scenes in one launcher table, chosen with Up and Down. A bar at the
// top lists the table's entries by their labels and marks the one the scene runner has
// chosen.
// What it shows:
// - the two-level scene runner: the top level runs one entry, the framework's launcher,
//   which runs the launcher table in the work area it hands down (12 bytes on);
// - the runner's choice: while the launcher is choosing, Down and Up pressed in that frame
//   move the choice (clamped to the table) and the chosen scene is entered at once. A scene
//   here ends when Up, Down or Escape is pressed; the launcher then chooses again, so the
//   top level's callback steps it a second time in that frame, and the same key moves the
//   choice to the scene before or after (on the first or last scene it starts that scene
//   again);
// - Escape: the top-level entry ends, so the top level resets the sprites and starts the
//   launcher afresh, at the first scene;
// - the launcher does not reset sprites between its scenes: each scene here draws only
//   one-frame sprites, spawned anew every frame, so nothing is left to free.
// Keys: Down the next scene, Up the one before, Escape the first; F5 quits.
#include <cstdint>
#include <iterator>

#include "app/entry.h"
#include "app/input.h"
#include "app/program.h"
#include "app/window.h"
#include "render/graphics.h"
#include "render/text.h"
#include "resources/texture_pack.h"
#include "scenes/scene_runner.h"
#include "sprites/quad_sprite.h"
#include "util/angle_table.h"

constexpr int32_t MENU_HEIGHT = 24;
constexpr int32_t MENU_ITEM_WIDTH = 120;
constexpr uint8_t MENU_LAYER = 0;
constexpr uint8_t SCENE_LAYER = 5;

// Each scene keeps a frame counter at the start of the work area the launcher hands it.
struct FrameCount {
    int32_t frames;
};
static int32_t& frames_of(uint8_t* work) { return reinterpret_cast<FrameCount*>(work)->frames; }

// 1 when the user asks for another scene: this scene ends and the launcher chooses.
static int32_t another_scene() { return key_trig_up() | key_trig_down() | key_trig_escape(); }

// --- Colours: bars whose colours run through the hues -------------------------------
static void colours_init(uint8_t* work, int32_t) {
    frames_of(work) = 0;
    graphics_set_clear_color(0xFF301010u);
}

static uint32_t hue(float degrees) {
    const auto channel = [](float d) { return static_cast<uint32_t>(127.5f + 127.5f * table_sin_deg(d)); };
    return 0xFF000000u | channel(degrees) << 16 | channel(degrees + 120.0f) << 8 | channel(degrees + 240.0f);
}

static int32_t colours_update(uint8_t* work, int32_t) {
    const int32_t frame = frames_of(work)++;
    const float bar = static_cast<float>(screen_width()) / 12.0f;
    for (int32_t i = 0; i < 12; ++i) {
        sprite_spawn_rect(hue(static_cast<float>(frame * 4 + i * 30)), static_cast<float>(i) * bar, MENU_HEIGHT + 16.0f,
                          bar - 4.0f, static_cast<float>(screen_height()) / 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, SCENE_LAYER);
    }
    return another_scene();
}

// --- Orbits: the sample pack's icons circling the centre -----------------------------
static void orbits_init(uint8_t* work, int32_t) {
    frames_of(work) = 0;
    graphics_set_clear_color(0xFF102040u);
    if (crop_find("play") == nullptr) texture_pack_load("sample.pak");  // once: crops are never released
}

static int32_t orbits_update(uint8_t* work, int32_t) {
    const float frame = static_cast<float>(frames_of(work)++);
    const float cx = static_cast<float>(screen_width()) / 2.0f;
    const float cy = static_cast<float>(screen_height()) / 2.0f;
    for (int32_t i = 0; i < 16; ++i) {
        const float degrees = frame * 2.0f + static_cast<float>(i) * 22.5f;
        const float radius = 60.0f + 40.0f * static_cast<float>(i % 3);
        Sprite* icon = sprite_spawn_textured(nullptr, 0xFFFFFFFFu, cx + table_cos_deg(degrees) * radius,
                                             cy + table_sin_deg(degrees) * radius, 0.5f, 0.5f, 1.0f, 1.0f, SCENE_LAYER);
        if (icon != nullptr) crop_apply_by_name(icon, i % 2 == 0 ? "play" : "stop");
    }
    return another_scene();
}

// --- Clock: a hand that turns once every 60 frames -----------------------------------
static void clock_init(uint8_t* work, int32_t) {
    frames_of(work) = 0;
    graphics_set_clear_color(0xFF103018u);
}

static int32_t clock_update(uint8_t* work, int32_t) {
    const int32_t frame = frames_of(work)++;
    const float cx = static_cast<float>(screen_width()) / 2.0f;
    const float cy = static_cast<float>(screen_height()) / 2.0f;
    Sprite* hand = sprite_spawn_rect(0xFFF0F0F0u, cx, cy, 6.0f, 100.0f, 0.5f, 1.0f, 1.0f, 1.0f, SCENE_LAYER);
    if (hand != nullptr) sprite_set_angle(hand, -static_cast<float>(frame % 60) * 6.2831853f / 60.0f);
    text_print_at(frame_text_buffer(), static_cast<int32_t>(cx) - 40, static_cast<int32_t>(cy) + 16, 0xFFFFFFFFu,
                  "frame %d", frame);
    return another_scene();
}

// --- The tables ---------------------------------------------------------------------
static const SceneEntry LAUNCHER_TABLE[] = {
    {"Colours", colours_init, colours_update, nullptr, nullptr},
    {"Orbits", orbits_init, orbits_update, nullptr, nullptr},
    {"Clock", clock_init, clock_update, nullptr, nullptr},
};
constexpr int32_t SCENE_COUNT = static_cast<int32_t>(std::size(LAUNCHER_TABLE));

// The bar of labels, the chosen one marked.
static void menu_draw(int32_t selected) {
    sprite_spawn_rect(0xFF000000u, 0.0f, 0.0f, static_cast<float>(screen_width()), MENU_HEIGHT, 0.0f, 0.0f, 1.0f, 1.0f,
                      MENU_LAYER + 1);
    sprite_spawn_rect(0xFF2060C0u, static_cast<float>(selected * MENU_ITEM_WIDTH), 0.0f, MENU_ITEM_WIDTH, MENU_HEIGHT,
                      0.0f, 0.0f, 1.0f, 1.0f, MENU_LAYER);
    for (int32_t i = 0; i < SCENE_COUNT; ++i) {
        text_print_at(frame_text_buffer(), i * MENU_ITEM_WIDTH + 8, 4, 0xFFFFFFFFu, "%d %s", i + 1,
                      LAUNCHER_TABLE[i].label);
    }
    text_print_at(frame_text_buffer(), SCENE_COUNT * MENU_ITEM_WIDTH + 8, 4, 0xFFA0A0A0u,
                  "Up/Down: scene   Escape: first");
}

// The top-level entry's update: the framework's launcher, stepped a second time in the
// frame in which its scene ended, so that the key that ended it also moves the choice.
static int32_t menu_update(uint8_t* work, int32_t size) {
    launcher_update(work, size);
    const SceneRunner& launcher = scene_runner_launcher();
    if (launcher.state == SCENE_CHOOSING) {
        if (key_trig_escape()) return 1;  // the top level ends the launcher and starts it afresh
        launcher_update(work, size);
    }
    menu_draw(launcher.selected);
    return 0;
}

static const SceneEntry SCENE_TABLE[] = {
    {"LAUNCHER", launcher_init, menu_update, launcher_exit, nullptr},
};

static const ProgramDesc PROGRAM = {
    .name = "launcher",
    .title = "pakro launcher",
    .window_class = "pakro_launcher",
    .scene_table = SCENE_TABLE,
    .scene_count = static_cast<int32_t>(std::size(SCENE_TABLE)),
    .launcher_table = LAUNCHER_TABLE,
    .launcher_count = SCENE_COUNT,
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, PROGRAM);
}
