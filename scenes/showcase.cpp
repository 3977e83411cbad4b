// The material showcase scene. Its whole state is a ShowcaseScene at the start of the
// work area the launcher hands down. Phases: 0 loads the picture and runs straight into
// 1 (fade-in, 62 frames); 2 to 7 show a caption over a dimmer (152, 152, 47, 46, 46,
// 301 frames; 4 to 6 stretch, shift and rotate the picture); 8 fades out (16 frames)
// and returns to 1, so a cycle is 822 frames. Layers: 3 fades and dimmer, 4 letterbox
// bars, 5 the material over the picture; captions are overlay text over all of them.
// Paths that do not fit their buffers are left alone rather than cut. A picture or
// material that the user names or drops replaces the one shown from the next frame on,
// and the cycle starts again.
#include "scenes/showcase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/user_images.h"
#include "app/window.h"
#include "platform/win32/win32.h"
#include "render/graphics.h"
#include "render/text.h"
#include "scenes/scene_runner.h"
#include "sprites/quad_sprite.h"
#include "sprites/sprite_pool.h"

static_assert(sizeof(ShowcaseScene) <= SCENE_WORK_SIZE - sizeof(SceneRunner),
              "the scene fits the area the launcher hands down");

namespace {

// Shift-JIS captions; every character is full-width (2 bytes).
const char CAPTION_MATERIAL[] =  // 合成素材に・・・
    "\x8D\x87\x90\xAC\x91\x66\x8D\xDE\x82\xC9\x81\x45\x81\x45\x81\x45";
const char CAPTION_LOAD[] =  // お気に入りの画像をロードして・・・
    "\x82\xA8\x8B\x43\x82\xC9\x93\xFC\x82\xE8\x82\xCC\x89\xE6\x91\x9C\x82\xF0"
    "\x83\x8D\x81\x5B\x83\x68\x82\xB5\x82\xC4\x81\x45\x81\x45\x81\x45";
const char CAPTION_STRETCH[] = "\x82\xCC\x82\xCE\x82\xB5\x82\xC4";  // のばして
const char CAPTION_SHIFT[] = "\x82\xB8\x82\xE7\x82\xB5\x82\xC4";    // ずらして
const char CAPTION_ROTATE[] = "\x82\xDC\x82\xED\x82\xB5\x82\xC4";   // まわして
const char CAPTION_FINISH[] =  // 即席エロ画を作っちゃおう！
    "\x91\xA6\x90\xC8\x83\x47\x83\x8D\x89\xE6\x82\xF0\x8D\xEC\x82\xC1\x82\xBF"
    "\x82\xE1\x82\xA8\x82\xA4\x81\x49";

struct PhaseRow {
    int32_t frames;
    const char* caption;
};

const PhaseRow PHASE_ROWS[SHOWCASE_PHASES] = {
    {0, nullptr},           {62, nullptr},          {152, CAPTION_MATERIAL},
    {152, CAPTION_LOAD},    {47, CAPTION_STRETCH},  {46, CAPTION_SHIFT},
    {46, CAPTION_ROTATE},   {301, CAPTION_FINISH},  {16, nullptr},
};

constexpr int32_t PICTURE_SHOWN_FRAME = 75;
constexpr int32_t FADE_FRAMES = 15;
constexpr float STRETCH_GAIN = 3.6362329f;
constexpr float SHIFT_X_END = 27.0f;
constexpr float SHIFT_Y_END = 994.0f;
constexpr float ROTATION_END = -0.17453289f;
constexpr float MOTION_FRAMES = 45.0f;
constexpr int32_t CAPTION_SIZE = 16;

ShowcaseScene* scene_of(uint8_t* work) { return reinterpret_cast<ShowcaseScene*>(work); }

char* text_copy(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

bool ends_with(const char* text, size_t length, const char* tail) {
    const size_t tail_length = std::strlen(tail);
    return length >= tail_length && std::memcmp(text + length - tail_length, tail, tail_length) == 0;
}

// exe_dir from the module path. A path that may have been cut at the buffer's end, or
// whose parts were cut by the split, would name the wrong folder: it counts as not
// available, and exe_dir stays empty.
void exe_dir_find(ShowcaseScene* scene) {
    const DWORD length = GetModuleFileNameA(nullptr, scene->module_path, SHOWCASE_PATH_SIZE);
    if (length == 0 || length >= SHOWCASE_PATH_SIZE - 1) return;
    _splitpath(scene->module_path, scene->drive, scene->dir, scene->fname, scene->ext);
    const size_t drive = std::strlen(scene->drive);
    const size_t dir = std::strlen(scene->dir);
    if (drive + dir + std::strlen(scene->fname) + std::strlen(scene->ext) != length) return;
    std::memcpy(scene->exe_dir, scene->drive, drive);
    std::memcpy(scene->exe_dir + drive, scene->dir, dir + 1);
    exe_dir_trim_build_folder(scene->exe_dir);
}

// Appends a material at the tail of the list; a material that cannot be recorded is
// left out like one that does not load.
void material_append(ShowcaseScene* scene, const char* name, const char* path) {
    MaterialEntry* entry = static_cast<MaterialEntry*>(std::calloc(1, sizeof(MaterialEntry)));
    if (!entry) return;
    entry->name = text_copy(name);
    entry->path = text_copy(path);
    if (!entry->name || !entry->path) {
        std::free(entry->name);
        std::free(entry->path);
        std::free(entry);
        return;
    }
    entry->id = scene->material_count++;
    MaterialEntry** tail = &scene->materials;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
}

const MaterialEntry* material_find(const ShowcaseScene* scene) {
    for (const MaterialEntry* entry = scene->materials; entry; entry = entry->next) {
        if (entry->id == scene->material_id) return entry;
    }
    return nullptr;
}

void full_screen_rect(uint32_t color) {
    sprite_spawn_rect(color, 0.0f, 0.0f, static_cast<float>(screen_width()),
                      static_cast<float>(screen_height()), 0.0f, 0.0f, 1.0f, 1.0f, OVERLAY_LAYER);
}

void cue_show(const ShowcaseCue& cue) {
    if (cue.caption) {
        const int32_t length = static_cast<int32_t>(std::strlen(cue.caption));
        text_print_full(frame_text_buffer(), 0, 0, CAPTION_SIZE, screen_width() / 2 - 4 * length,
                        screen_height() / 2, CAPTION_COLOR, cue.caption);
    }
    full_screen_rect(cue.rect_color);
}

void pictures_draw(const ShowcaseScene* scene, const MaterialEntry* material) {
    if (!material || !material->texture) return;
    const int32_t w = screen_width();
    const int32_t h = screen_height();
    const float cx = static_cast<float>(w / 2);
    const float cy = static_cast<float>(h / 2);

    TextureEntry* texture = material->texture;
    const float iw = static_cast<float>(texture->image_width);
    const float ih = static_cast<float>(texture->image_height);
    const float s = showcase_fit_scale(w, h, texture->image_width, texture->image_height);
    if (Sprite* sprite = sprite_spawn_textured(texture, 0xFFFFFFFFu, cx, cy, 0.5f, 0.5f, s, s,
                                               PICTURE_LAYER)) {
        sprite_set_size(sprite, iw, ih);
    }

    BarRect bars[4];
    showcase_bars(w, h, iw * s, ih * s, bars);
    for (const BarRect& bar : bars) {
        sprite_spawn_rect(BAR_COLOR, bar.x, bar.y, bar.width, bar.height, bar.pivot_x,
                          bar.pivot_y, 1.0f, 1.0f, BAR_LAYER);
    }

    TextureEntry* picture = scene->picture;
    if (!picture) return;
    const float p = showcase_fit_scale(w, h, picture->image_width, picture->image_height) *
                    scene->stretch;
    if (Sprite* sprite = sprite_spawn_textured(picture, 0xFFFFFFFFu, cx + scene->shift_x,
                                               cy + scene->shift_y, 0.5f, 0.5f, p, p,
                                               PICTURE_LAYER)) {
        sprite_set_size(sprite, static_cast<float>(picture->image_width),
                        static_cast<float>(picture->image_height));
        sprite_set_angle(sprite, scene->rotation);
        sprite_set_color(sprite, scene->tint | 0xFF000000u);
    }
}

// Test-loads the user's image as the listing test-loads materials. One that loads takes
// the place of the image shown: the new entry is swapped into the shown one's, which the
// scene and its material list keep, and the old texture goes with the new entry's mark.
// One that does not load changes nothing.
bool user_image_load(TextureEntry** shown, const char* path, const char* what) {
    RegistryMark before;
    registry_mark(&before);
    TextureEntry* loaded = texture_load_file(path);
    if (!loaded) {
        char message[USER_IMAGE_PATH_SIZE + 96];
        std::snprintf(message, sizeof message, "'%s' does not load as an image; the %s stays as it was",
                      crt::native_path(path).c_str(), what);
        user_image_refused(message);
        return false;
    }
    if (*shown) {
        texture_entries_swap(*shown, loaded);
        registry_release_to(&before);
    } else {
        *shown = loaded;
    }
    return true;
}

// The material and picture the user asked for since the last frame; a change starts the
// cycle again at its first frame.
void user_images_apply(ShowcaseScene* scene) {
    char path[USER_IMAGE_PATH_SIZE];
    bool changed = false;
    if (user_image_take(USER_MATERIAL, path, sizeof path)) {
        MaterialEntry* first = scene->materials;
        TextureEntry* unlisted = nullptr;
        if (user_image_load(first ? &first->texture : &unlisted, path, "material")) {
            changed = true;
            if (!first) {
                const char* name = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
                material_append(scene, name ? name + 1 : path, path);
                if (scene->materials) scene->materials->texture = unlisted;
            }
        }
    }
    if (user_image_take(USER_PICTURE, path, sizeof path)) {
        changed = user_image_load(&scene->picture, path, "picture") || changed;
    }
    if (changed) {
        scene->phase = 1;
        scene->phase_frame = 0;
    }
}

}  // namespace

void exe_dir_trim_build_folder(char* dir) {
    size_t length = std::strlen(dir);
    if (ends_with(dir, length, "Debug\\")) dir[length -= 6] = '\0';
    if (ends_with(dir, length, "Release\\")) dir[length -= 8] = '\0';
}

void showcase_init(uint8_t* work, int32_t) {
    ShowcaseScene* scene = scene_of(work);
    std::memset(scene, 0, sizeof(*scene));
    exe_dir_find(scene);
    if (scene->exe_dir[0]) SetCurrentDirectoryA(scene->exe_dir);
    registry_mark(&scene->release_mark);
    scene->owner = owner_handle_alloc();
    scene->shift_x = scene->shift_y = 0.0f;
    scene->stretch = 1.0f;
    scene->rotation = 0.0f;
    scene->tint = 0xFFFFFFFFu;
    material_list_build(scene);
}

void material_list_build(ShowcaseScene* scene) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(MATERIAL_PATTERN, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            char path[MATERIAL_PATH_SIZE];
            const int written = std::snprintf(path, sizeof(path), "%s%s%s", scene->exe_dir,
                                              MATERIAL_FOLDER, found.cFileName);
            if (written < 0 || written >= static_cast<int>(sizeof(path))) continue;
            // Each file is loaded once only to prove that it is an image.
            if (texture_load_file(path)) material_append(scene, found.cFileName, path);
            registry_release_to(&scene->release_mark);
            registry_mark(&scene->release_mark);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (scene->materials) scene->materials->texture = texture_load_file(scene->materials->path);
}

void material_list_free(ShowcaseScene* scene) {
    MaterialEntry* entry = scene->materials;
    while (entry) {
        MaterialEntry* next = entry->next;
        std::free(entry->name);
        std::free(entry->path);
        std::free(entry);
        entry = next;
    }
    scene->materials = nullptr;
    scene->material_count = 0;
}

int32_t showcase_update(uint8_t* work, int32_t) {
    ShowcaseScene* scene = scene_of(work);
    const bool entering = scene->phase == 0;
    user_images_apply(scene);
    // The sample picture is loaded only when the user's own did not take its place.
    if (entering && !scene->picture) scene->picture = texture_load_file(SAMPLE_PICTURE_PATH);
    const MaterialEntry* material = material_find(scene);
    cue_show(showcase_phase_step(scene));
    pictures_draw(scene, material);
    return 0;
}

void showcase_exit(uint8_t* work, int32_t) {
    ShowcaseScene* scene = scene_of(work);
    owner_handle_free(scene->owner);
    registry_release_to(&scene->release_mark);
    material_list_free(scene);
    scene->picture = nullptr;
}

ShowcaseCue showcase_phase_step(ShowcaseScene* scene) {
    if (scene->phase == 0) {
        scene->phase_frame = 0;
        scene->stretch = scene->rotation = scene->shift_y = scene->shift_x = 0.0f;
        scene->phase = 1;
    }
    const int32_t phase = scene->phase;
    const int32_t n = scene->phase_frame;
    const float frame = static_cast<float>(n);
    ShowcaseCue cue = {PHASE_ROWS[phase].caption, DIMMER_COLOR};
    switch (phase) {
    case 1: {
        int32_t f = n * 255 / FADE_FRAMES;
        if (f > 255) f = 255;
        cue.rect_color = static_cast<uint32_t>(255 - f) << 24;
        scene->stretch = scene->rotation = scene->shift_x = scene->shift_y = 0.0f;
        break;
    }
    case 3:
        if (n == PICTURE_SHOWN_FRAME) scene->stretch = 1.0f;
        break;
    case 4:
        scene->stretch = 1.0f + frame * STRETCH_GAIN / MOTION_FRAMES;
        break;
    case 5:
        scene->shift_x = frame * SHIFT_X_END / MOTION_FRAMES;
        scene->shift_y = frame * SHIFT_Y_END / MOTION_FRAMES;
        break;
    case 6:
        scene->rotation = frame * ROTATION_END / MOTION_FRAMES;
        break;
    case 8:
        cue.rect_color = static_cast<uint32_t>(n * 255 / FADE_FRAMES) << 24;
        break;
    default:
        break;
    }
    scene->phase_frame = n + 1;
    if (n >= PHASE_ROWS[phase].frames - 1) {
        scene->phase = phase == SHOWCASE_PHASES - 1 ? 1 : phase + 1;
        scene->phase_frame = 0;
    }
    return cue;
}

const char* showcase_caption(int32_t phase) {
    if (phase < 0 || phase >= SHOWCASE_PHASES) return nullptr;
    return PHASE_ROWS[phase].caption;
}

float showcase_fit_scale(int32_t screen_w, int32_t screen_h, int32_t image_w, int32_t image_h) {
    const float across = static_cast<float>(screen_w) / static_cast<float>(image_w);
    const float down = static_cast<float>(screen_h) / static_cast<float>(image_h);
    return across < down ? across : down;
}

void showcase_bars(int32_t screen_w, int32_t screen_h, float mw, float mh, BarRect out[4]) {
    const float w = static_cast<float>(screen_w);
    const float h = static_cast<float>(screen_h);
    const float band = (h - mh) * 0.5f;
    const float side = (w - mw) * 0.5f;
    out[0] = {0.0f, 0.0f, w, band, 0.0f, 0.0f};
    out[1] = {0.0f, h, w, band, 0.0f, 1.0f};
    out[2] = {0.0f, 0.0f, side, h, 0.0f, 0.0f};
    out[3] = {w, 0.0f, side, h, 1.0f, 0.0f};
}
