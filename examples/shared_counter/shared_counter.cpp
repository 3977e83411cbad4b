// shared_counter: copies of one program sharing a counting semaphore of 3 units by name.
// Start it two or three times: each window shows the units as boxes (green: held by this
// copy, grey: free, red: held by other copies) and, below them, the units it is waiting
// for (yellow). A copy that asks for a unit while none is free waits for it and takes it
// as soon as another copy gives one back.
// What it shows:
// - util/shared_semaphore.h: the first copy creates the semaphore, later ones join it with
//   the same call and share its count; copies with different runtime folders
//   ($XDG_RUNTIME_DIR on Linux) do not see each other;
// - waiting without blocking: the program runs one thread that must draw every frame, so
//   it asks with a time-out of 0 each frame instead of waiting for good;
// - what outlives the scenes: the semaphore and the units this copy holds are kept by the
//   program, because F5 and the close button end the program without a scene exit; its
//   WinMain gives the units back after app_run returns. A copy that is killed cannot, and
//   its units are gone with it (as with any counting semaphore, units have no owner), but
//   the others go on.
// Keys: T takes a unit (or waits for one), G gives one back (first a unit it is still
// waiting for, then one it holds); F5 quits.
#include <cstdint>
#include <iterator>

#include "app/entry.h"
#include "app/input.h"
#include "app/program.h"
#include "app/window.h"
#include "render/graphics.h"
#include "render/text.h"
#include "scenes/scene_runner.h"
#include "sprites/quad_sprite.h"
#include "util/shared_semaphore.h"

constexpr const char* SEMAPHORE_NAME = "pakro_counter";  // at most 16 characters
constexpr LONG UNITS = 3;
constexpr float BOX = 48.0f;
constexpr float GAP = 16.0f;
constexpr uint32_t MINE = 0xFF30C060u;
constexpr uint32_t FREE = 0xFF505860u;
constexpr uint32_t OTHERS = 0xFFC04040u;
constexpr uint32_t WAITING = 0xFFE0C040u;
constexpr uint8_t BOX_LAYER = 4;

struct Counter {
    SharedSemaphore* semaphore;  // none when it could not be made
    DWORD error;                 // GetLastError of the failed create
    int32_t held;                // units this copy has taken
    int32_t wanted;              // units it asked for and has not got yet
};
static Counter counter;

static void counter_init(uint8_t*, int32_t) {
    if (counter.semaphore != nullptr) return;
    // Made with all units free, or joined as it is when another copy made it first.
    counter.semaphore = shared_semaphore_create(UNITS, UNITS, SEMAPHORE_NAME);
    if (counter.semaphore == nullptr) counter.error = GetLastError();
    graphics_set_clear_color(0xFF181818u);
}

static void boxes(float y, int32_t from, int32_t n, uint32_t color) {
    const float left = (static_cast<float>(screen_width()) - UNITS * BOX - (UNITS - 1) * GAP) / 2.0f;
    for (int32_t i = from; i < from + n; ++i) {
        sprite_spawn_rect(color, left + static_cast<float>(i) * (BOX + GAP), y, BOX, BOX, 0.0f, 0.0f, 1.0f, 1.0f,
                          BOX_LAYER);
    }
}

static int32_t counter_update(uint8_t*, int32_t) {
    const int32_t text = frame_text_buffer();
    if (counter.semaphore == nullptr) {
        text_print_at(text, 16, 16, 0xFFFF6060u, "the semaphore %s cannot be made (error %lu)", SEMAPHORE_NAME,
                      static_cast<unsigned long>(counter.error));
        return 0;
    }
    if (key_triggered('T')) ++counter.wanted;
    if (key_triggered('G')) {
        if (counter.wanted > 0) {
            --counter.wanted;
        } else if (counter.held > 0 && shared_semaphore_release(counter.semaphore, 1, nullptr)) {
            --counter.held;
        }
    }
    // A time-out of 0: take what is free now, wait for the rest in later frames.
    while (counter.wanted > 0 && shared_semaphore_wait(counter.semaphore, 0) == 0) {
        --counter.wanted;
        ++counter.held;
    }
    // Releasing 0 units changes nothing and tells how many are free.
    LONG free_units = 0;
    shared_semaphore_release(counter.semaphore, 0, &free_units);

    const float y = static_cast<float>(screen_height()) / 2.0f - BOX;
    const int32_t free_count = static_cast<int32_t>(free_units);
    boxes(y, 0, counter.held, MINE);
    boxes(y, counter.held, free_count, FREE);
    boxes(y, counter.held + free_count, UNITS - counter.held - free_count, OTHERS);
    boxes(y + BOX + GAP, 0, counter.wanted < UNITS ? counter.wanted : UNITS, WAITING);

    text_print_at(text, 16, 16, 0xFFFFFFFFu, "%s: %ld units shared by the copies of this runtime folder",
                  SEMAPHORE_NAME, static_cast<long>(UNITS));
    text_print_at(text, 16, 32, 0xFFFFFFFFu, "process %lu holds %d, waits for %d; %d free",
                  static_cast<unsigned long>(GetCurrentProcessId()), counter.held, counter.wanted, free_count);
    text_print_at(text, 16, screen_height() - 24, 0xFFFFFFFFu, "T: take a unit   G: give one back   F5: quit");
    return 0;
}

static const SceneEntry SCENES[] = {
    {"SHARED_COUNTER", counter_init, counter_update, nullptr, nullptr},
};

static const ProgramDesc PROGRAM = {
    .name = "shared_counter",
    .title = "pakro shared_counter",
    .window_class = "pakro_shared_counter",
    .scene_table = SCENES,
    .scene_count = static_cast<int32_t>(std::size(SCENES)),
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    const int code = app_run(instance, command_line, PROGRAM);
    // The program has ended: the units it holds go back to the other copies.
    if (counter.held > 0) shared_semaphore_release(counter.semaphore, counter.held, nullptr);
    shared_semaphore_close(counter.semaphore);
    return code;
}
