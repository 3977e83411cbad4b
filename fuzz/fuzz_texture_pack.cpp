// The texture pack reader on arbitrary file contents, on the real device, then a lookup
// and an application of every crop it listed. The registry is emptied after each input;
// crops, which the program never releases, are freed here.
#include <cstdint>
#include <cstdlib>

#include "fuzz/device.h"
#include "fuzz/input_file.h"
#include "render/graphics.h"
#include "resources/texture_pack.h"
#include "resources/texture_registry.h"
#include "sprites/quad_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_input(data, size);
    graphics_state().device = fuzz_device();
    texture_registry_init();
    texture_pack_read(fuzz_input_path().c_str(), PACK_KEY);
    Sprite sprite{};
    for (CropEntry* c = texture_registry().crops; c != nullptr; c = c->next) {
        crop_find(c->name);
        crop_apply(&sprite, c);
    }
    texture_registry_shutdown();
    crop_table_release();
    return 0;
}
