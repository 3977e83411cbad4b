// The settings parser on arbitrary file contents, then every lookup the program makes.
#include <cstdint>

#include "app/settings.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_input(data, size);
    settings_load(fuzz_input_path().c_str());
    int32_t value = 0;
    settings_get_int("WIDTH", &value);
    settings_get_int("HEIGHT", &value);
    settings_get_int("FULLSCREEN", &value);
    settings_get_text("WIDTH");
    settings_end();
    return 0;
}
