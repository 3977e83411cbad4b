// high_score: a small game whose best score outlives the program. Rocks fall from the top
// of the screen, spinning, each along a slanted heading, and bounce off the sides; the
// ship at the bottom dodges them. Every rock that falls past scores a point; three hits
// end the game. The best score and the number of games played are kept in a variable
// store file, high_score.txt beside the executable.
//     high_score [--seed N]    (N: the rocks' random sequence; default from the clock)
// What it shows:
// - the variable store: loaded with a table of defaults for names the file does not hold
//   yet, read and set by name, saved the moment the best score is beaten (the program may
//   end at any frame: F5 and the close button run no scene exit), which writes a new file
//   and renames it over the old, so a crash leaves the old file or the new one, never half
//   of one;
// - the angle tables: each rock moves by the table sine and cosine of its heading;
// - the immediate style: nothing lasts beyond a frame but the scene's record; every frame
//   spawns the ship and each rock anew from it.
// The game moves by whole frames, so a run with a given seed plays the same every time.
// Keys: Left and Right move the ship; Space starts a new game after the last one ended;
// F5 quits.
#include <cstdint>
#include <cstdlib>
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
#include "scenes/scene_runner.h"
#include "sprites/quad_sprite.h"
#include "util/angle_table.h"
#include "util/var_store.h"

constexpr const char* STORE_FILE = "high_score.txt";  // the executable's folder is current
constexpr int32_t ROCKS_MAX = 32;
constexpr int32_t LIVES = 3;
constexpr float SHIP_SPEED = 6.0f;      // pixels a frame
constexpr float SHIP_RADIUS = 12.0f;    // pixels, for hits
constexpr float SHIP_FROM_BOTTOM = 40.0f;
constexpr float ROCK_SIDE = 32.0f;      // the "stop" crop's texels, before its scale
constexpr int32_t FLASH_FRAMES = 20;
constexpr uint8_t ROCK_LAYER = 4;
constexpr uint8_t SHIP_LAYER = 2;

struct Rock {
    float x, y;     // centre, pixels
    float heading;  // degrees: 90 is straight down (y grows downwards)
    float speed;    // pixels a frame
    float scale;
    float angle;    // radians, the spin so far
    float spin;     // radians a frame
};

struct HighScoreScene {
    uint32_t random;
    const CropEntry* ship_crop;
    const CropEntry* rock_crop;
    float ship_x;
    Rock rocks[ROCKS_MAX];
    int32_t rock_count;
    int32_t frames_to_next_rock;
    int32_t score;
    int32_t best;
    int32_t lives;
    int32_t flash;  // frames the ship still flashes after a hit
    int32_t saved;  // the last save's result: 0 when the file could not be written
};
static_assert(sizeof(HighScoreScene) <= SCENE_WORK_SIZE, "the scene fits its work area");

static HighScoreScene* scene_of(uint8_t* work) { return reinterpret_cast<HighScoreScene*>(work); }

static uint32_t seed = 0;  // from --seed, else from the clock at start-up
static int32_t seed_given = 0;

// 0 to 1, from a linear congruential step.
static float next_random(HighScoreScene* scene) {
    scene->random = scene->random * 1664525u + 1013904223u;
    return static_cast<float>(scene->random >> 8) / 16777216.0f;
}

// What the store holds, and the value each name has before the file ever held it.
static const int32_t ZERO = 0;
static const VarDefault STORE_DEFAULTS[] = {
    {"best", VAR_INT, &ZERO},
    {"games", VAR_INT, &ZERO},
};

static void new_game(HighScoreScene* scene) {
    scene->ship_x = static_cast<float>(screen_width()) / 2.0f;
    scene->rock_count = 0;
    scene->frames_to_next_rock = 0;
    scene->score = 0;
    scene->lives = LIVES;
    scene->flash = 0;
    int32_t games = 0;
    var_get_int("games", &games);
    var_set_int("games", games + 1);
    scene->saved = var_store_save();
}

static void high_score_init(uint8_t* work, int32_t) {
    HighScoreScene* scene = scene_of(work);
    *scene = HighScoreScene{};
    scene->random = seed_given ? seed : timeGetTime();
    texture_pack_load("sample.pak");
    scene->ship_crop = crop_find("play");
    scene->rock_crop = crop_find("stop");
    var_store_load(STORE_FILE, STORE_DEFAULTS, static_cast<int>(std::size(STORE_DEFAULTS)));
    var_get_int("best", &scene->best);
    graphics_set_clear_color(0xFF0A0A20u);
    new_game(scene);
}

static void rock_add(HighScoreScene* scene) {
    if (scene->rock_count == ROCKS_MAX) return;
    Rock& rock = scene->rocks[scene->rock_count++];
    rock.x = ROCK_SIDE + next_random(scene) * (static_cast<float>(screen_width()) - 2.0f * ROCK_SIDE);
    rock.y = -ROCK_SIDE;
    rock.heading = 60.0f + next_random(scene) * 60.0f;
    rock.speed = 3.0f + static_cast<float>(scene->score) / 8.0f;  // faster as the score grows
    if (rock.speed > 9.0f) rock.speed = 9.0f;
    rock.scale = 0.8f + next_random(scene) * 0.6f;
    rock.angle = 0.0f;
    rock.spin = (next_random(scene) - 0.5f) * 0.2f;
}

static void score_point(HighScoreScene* scene) {
    ++scene->score;
    if (scene->score <= scene->best) return;
    scene->best = scene->score;
    var_set_int("best", scene->best);
    scene->saved = var_store_save();
}

// One frame of play: the ship, then each rock, which may fall past or hit the ship.
static void play(HighScoreScene* scene) {
    const float width = static_cast<float>(screen_width());
    const float ship_y = static_cast<float>(screen_height()) - SHIP_FROM_BOTTOM;
    scene->ship_x += (static_cast<float>(key_held_right()) - static_cast<float>(key_held_left())) * SHIP_SPEED;
    if (scene->ship_x < SHIP_RADIUS) scene->ship_x = SHIP_RADIUS;
    if (scene->ship_x > width - SHIP_RADIUS) scene->ship_x = width - SHIP_RADIUS;
    if (scene->flash > 0) --scene->flash;

    if (--scene->frames_to_next_rock <= 0) {
        rock_add(scene);
        scene->frames_to_next_rock = 24 - scene->score / 4 > 8 ? 24 - scene->score / 4 : 8;
    }
    for (int32_t i = 0; i < scene->rock_count;) {
        Rock& rock = scene->rocks[i];
        const float radius = ROCK_SIDE * rock.scale / 2.0f;
        rock.x += table_cos_deg(rock.heading) * rock.speed;
        rock.y += table_sin_deg(rock.heading) * rock.speed;
        rock.angle += rock.spin;
        // A side wall mirrors the heading about the vertical.
        if ((rock.x < radius && table_cos_deg(rock.heading) < 0.0f) ||
            (rock.x > width - radius && table_cos_deg(rock.heading) > 0.0f)) {
            rock.heading = 180.0f - rock.heading;
        }
        const float dx = rock.x - scene->ship_x;
        const float dy = rock.y - ship_y;
        const bool hit = dx * dx + dy * dy < (radius + SHIP_RADIUS) * (radius + SHIP_RADIUS);
        const bool past = rock.y > static_cast<float>(screen_height()) + radius;
        if (!hit && !past) {
            ++i;
            continue;
        }
        if (hit) {
            --scene->lives;
            scene->flash = FLASH_FRAMES;
        } else {
            score_point(scene);
        }
        rock = scene->rocks[--scene->rock_count];  // the last rock takes its place
    }
}

// Every frame draws from the record alone: one-frame sprites, gone after this frame.
static void draw(HighScoreScene* scene) {
    for (int32_t i = 0; i < scene->rock_count; ++i) {
        const Rock& rock = scene->rocks[i];
        Sprite* sprite = sprite_spawn_textured(nullptr, 0xFFE0A080u, rock.x, rock.y, 0.5f, 0.5f, rock.scale,
                                               rock.scale, ROCK_LAYER);
        if (sprite == nullptr) continue;
        crop_apply(sprite, scene->rock_crop);
        sprite_set_angle(sprite, rock.angle);
    }
    const bool visible = scene->lives > 0 && scene->flash % 4 < 2;
    if (visible) {
        const float ship_y = static_cast<float>(screen_height()) - SHIP_FROM_BOTTOM;
        Sprite* ship = sprite_spawn_textured(nullptr, 0xFFFFFFFFu, scene->ship_x, ship_y, 0.5f, 0.5f, 1.0f, 1.0f,
                                             SHIP_LAYER);
        if (ship != nullptr) {
            crop_apply(ship, scene->ship_crop);
            sprite_set_angle(ship, -1.5707963f);  // the crop's triangle points left: a quarter turn makes it point up
        }
    }
    int32_t games = 0;
    var_get_int("games", &games);
    const int32_t text = frame_text_buffer();
    text_print_at(text, 8, 4, 0xFFFFFFFFu, "score %d   best %d   lives %d   game %d", scene->score, scene->best,
                  scene->lives, games);
    if (!scene->saved) text_print_at(text, 8, 20, 0xFFFF6060u, "%s cannot be written: the best score is not kept", STORE_FILE);
    if (scene->lives == 0) {
        text_print_at(text, screen_width() / 2 - 120, screen_height() / 2 - 8, 0xFFFFFF40u,
                      "game over   Space: play again");
    }
}

static int32_t high_score_update(uint8_t* work, int32_t) {
    HighScoreScene* scene = scene_of(work);
    if (scene->lives > 0) {
        play(scene);
    } else if (key_trig_space()) {
        new_game(scene);
    }
    draw(scene);
    return 0;
}

// The program's own argument: --seed N.
static int high_score_args(int32_t count, const char* const* args, std::string* error) {
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = args[i];
        if (name != "--seed") {
            *error = options_unknown(name);
            return 0;
        }
        char* end = nullptr;
        const unsigned long long value = i + 1 < count ? std::strtoull(args[i + 1], &end, 10) : 0;
        if (i + 1 >= count || end == args[i + 1] || *end != '\0' || value > 0xFFFFFFFFull) {
            *error = "--seed needs a number from 0 to 4294967295";
            return 0;
        }
        seed = static_cast<uint32_t>(value);
        seed_given = 1;
        ++i;
    }
    return 1;
}

static const SceneEntry SCENES[] = {
    {"HIGH_SCORE", high_score_init, high_score_update, nullptr, nullptr},
};

static const ProgramDesc PROGRAM = {
    .name = "high_score",
    .title = "pakro high_score",
    .window_class = "pakro_high_score",
    .scene_table = SCENES,
    .scene_count = static_cast<int32_t>(std::size(SCENES)),
    .args = high_score_args,
    .usage = "usage: high_score [--seed N] [OPTION]...\n"
             "\n"
             "  --seed N              the rocks' random sequence, 0 to 4294967295 (default: from the clock)\n"
             "\n",
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    return app_run(instance, command_line, PROGRAM);
}
