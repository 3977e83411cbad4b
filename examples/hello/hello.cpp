// hello: the smallest program made with pakro, and the template for one of your own.
// One scene draws a textured sprite and a line of text; F5 (or closing the window) quits.
//
// A program describes itself to the framework (ProgramDesc) and hands that description to
// app_run from its own WinMain. The framework opens the window, runs the main loop at 30
// frames a second and calls the scene's update once a frame; the update queues that
// frame's sprites and text, and the framework draws them.
#include "app/entry.h"
#include "render/graphics.h"
#include "render/sjis.h"
#include "render/text.h"
#include "resources/texture_registry.h"
#include "sprites/quad_sprite.h"

// A scene keeps its whole state in the work area the scene runner hands to it.
struct HelloScene {
    TextureEntry* picture;  // none when the file did not load
    char greeting[64];      // the line of text, in Shift-JIS
};

static void hello_init(uint8_t* work, int32_t) {
    HelloScene* scene = reinterpret_cast<HelloScene*>(work);
    // Relative paths are read beside the executable: the framework makes its folder current.
    scene->picture = texture_load_file("data\\hello.png");
    // This file is UTF-8; the text overlay draws Shift-JIS.
    sjis_from_utf8("こんにちは、pakro！", scene->greeting, sizeof scene->greeting);
}

static int32_t hello_update(uint8_t* work, int32_t) {
    HelloScene* scene = reinterpret_cast<HelloScene*>(work);
    // A spawned sprite is drawn in this frame only: spawn it again in every update. Here it
    // is centred on (400, 250) (pivot 0.5, 0.5) at twice the texture's size, on layer 0.
    if (scene->picture != nullptr) {
        sprite_spawn_textured(scene->picture, 0xFFFFFFFF, 400.0f, 250.0f, 0.5f, 0.5f, 2.0f, 2.0f, 0);
    }
    // White text whose top left corner is at (324, 400), over all sprites.
    text_print_at(frame_text_buffer(), 324, 400, 0xFFFFFFFF, "%s", scene->greeting);
    return 0;  // the scene never finishes
}

// The scene table: one scene, with its enter and per-frame callbacks (no exit, no extra).
static const SceneEntry HELLO_SCENES[] = {
    {"HELLO", hello_init, hello_update, nullptr, nullptr},
};

static const ProgramDesc HELLO = {
    .name = "hello",
    .title = "hello, pakro",
    .guard_name = "pakro-hello",  // one copy at a time; another program is not held back
    .scene_table = HELLO_SCENES,
    .scene_count = 1,
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, HELLO);
}
