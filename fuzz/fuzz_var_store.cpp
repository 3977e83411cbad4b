// The variable store loader on arbitrary file contents, with a table of defaults. What a
// load keeps must read back exactly: a second load of the file the first one saved gives
// the same variables, bit for bit.
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/input_file.h"
#include "util/var_store.h"

using Snapshot = std::vector<std::tuple<std::string, int32_t, std::string>>;

static Snapshot snapshot() {
    Snapshot all;
    for (Variable* v = var_store().first; v != nullptr; v = v->next) {
        std::string value;
        if (v->value != nullptr) {
            if (v->type == VAR_INT) {
                value = std::to_string(*static_cast<int32_t*>(v->value));
            } else if (v->type == VAR_REAL) {
                uint32_t bits = 0;
                std::memcpy(&bits, v->value, sizeof bits);
                value = std::to_string(bits);
            } else {
                value = static_cast<char*>(v->value);
            }
        }
        all.emplace_back(v->name, v->type, value);
    }
    return all;
}

static void load() {
    static const int32_t lives = 3;
    static const float volume = 0.5f;
    static const VarDefault defaults[] = {
        {"name", VAR_TEXT, "player"}, {"volume", VAR_REAL, &volume}, {"lives", VAR_INT, &lives}};
    var_store_load(fuzz_input_path().c_str(), defaults, 3);
    int32_t i = 0;
    float f = 0;
    var_get_int("lives", &i);
    var_get_real("volume", &f);
    var_get_text("name");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_input(data, size);
    load();  // reads the input and saves over it
    Snapshot first = snapshot();
    var_store_release();
    load();
    Snapshot second = snapshot();
    var_store_release();
    if (first != second) __builtin_trap();
    return 0;
}
