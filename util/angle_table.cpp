// The sine table, built at start-up.
#include "util/angle_table.h"

#include <cmath>

static std::array<float, 65536> build_sine_table() {
    std::array<float, 65536> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        // Entry 32768 takes the sine of pi rounded to float, so it holds about -8.7e-8, not 0.
        float angle = static_cast<float>(2.0 * 3.14159265358979323846 * static_cast<double>(i) / 65536.0);
        table[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    return table;
}

// Static initialisers in other files may run earlier and read zeros.
const std::array<float, 65536> SINE_TABLE = build_sine_table();
