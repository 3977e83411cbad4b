// The material showcase: the scene the user sees. On entry it makes the executable's
// folder current and lists data\sozai\, keeping the first file that loads as the
// material; then it plays a captioned loop of 822 frames over the sample picture, which
// shows through the material's transparent parts while it is stretched, shifted and
// rotated. Everything drawn is spawned anew each frame.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "resources/texture_registry.h"

#define SHOWCASE_PHASES 9
#define SHOWCASE_CYCLE_FRAMES 822
#define SHOWCASE_PATH_SIZE (MAX_PATH + 1)
#define SHOWCASE_DIR_SIZE 263
#define MATERIAL_PATH_SIZE 268

#define MATERIAL_PATTERN ".\\data\\sozai\\*.*"
#define MATERIAL_FOLDER "data\\sozai\\"
#define SAMPLE_PICTURE_PATH ".\\data\\picture\\sampledata.jpg"

#define CAPTION_COLOR 0xFFFF8000u
#define DIMMER_COLOR 0x80000000u
#define BAR_COLOR 0xFF000000u
#define OVERLAY_LAYER 3
#define BAR_LAYER 4
#define PICTURE_LAYER 5

struct MaterialEntry {
    int32_t id;
    char* name;
    char* path;
    TextureEntry* texture;
    MaterialEntry* next;
};

struct ShowcaseScene {
    RegistryMark release_mark;
    int32_t owner;
    int32_t material_count;
    MaterialEntry* materials;
    int32_t material_id;
    int32_t phase;
    int32_t phase_frame;
    uint32_t tint;
    TextureEntry* picture;
    float shift_x, shift_y;
    float stretch;
    float rotation;
    // Working texts for splitting the module path; each part fits the whole path.
    char module_path[SHOWCASE_PATH_SIZE];
    char drive[SHOWCASE_PATH_SIZE];
    char dir[SHOWCASE_PATH_SIZE];
    char fname[SHOWCASE_PATH_SIZE];
    char ext[SHOWCASE_PATH_SIZE];
    char exe_dir[SHOWCASE_DIR_SIZE];
};

void showcase_init(uint8_t* work, int32_t size);
int32_t showcase_update(uint8_t* work, int32_t size);
void showcase_exit(uint8_t* work, int32_t size);
void material_list_build(ShowcaseScene* scene);
void material_list_free(ShowcaseScene* scene);

// Cuts a trailing "Debug\", then a trailing "Release\", off a folder path (case matters).
void exe_dir_trim_build_folder(char* dir);

// What the phase step asks to show in this frame, besides the pictures.
struct ShowcaseCue {
    const char* caption;  // Shift-JIS caption, or none
    uint32_t rect_color;  // the full-screen rectangle on the overlay layer (fade or dimmer)
};

// Advances the phase by one frame and sets stretch, shift and rotation for it. Phase 0
// (the first frame) runs phase 1 at once; loading the picture is left to the caller.
ShowcaseCue showcase_phase_step(ShowcaseScene* scene);
const char* showcase_caption(int32_t phase);

// The scale that fits an image into the screen, aspect kept.
float showcase_fit_scale(int32_t screen_w, int32_t screen_h, int32_t image_w, int32_t image_h);

// The four letterbox bars (top, bottom, left, right) around a fitted mw x mh image.
struct BarRect {
    float x, y;
    float width, height;
    float pivot_x, pivot_y;
};
void showcase_bars(int32_t screen_w, int32_t screen_h, float mw, float mh, BarRect out[4]);
