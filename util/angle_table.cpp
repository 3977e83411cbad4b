// The sine table and its four lookups. Products whose truncation does not fit 64 bits
// (beyond +-2^63, infinities, NaN) use index 0, as a hardware conversion's "integer
// indefinite" value would, instead of converting out of range.
#include "util/angle_table.h"

#include <cmath>
#include <cstdint>

static std::array<float, 65536> build_sine_table() {
    std::array<float, 65536> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        float angle = static_cast<float>(2.0 * 3.14159265358979323846 * static_cast<double>(i) / 65536.0);
        table[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    return table;
}

const std::array<float, 65536> SINE_TABLE = build_sine_table();

static float lookup(double p) {
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    uint16_t index = 0;
    if (p > -LIMIT && p < LIMIT) index = static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(p)));
    return SINE_TABLE[index];
}

float table_sin(float radians) { return lookup(static_cast<double>(radians) * RAD_TO_INDEX); }
float table_cos(float radians) { return lookup(static_cast<double>(radians) * RAD_TO_INDEX + QUARTER_TURN_INDEX); }
float table_sin_deg(float degrees) { return lookup(static_cast<double>(degrees) * DEG_TO_INDEX); }
float table_cos_deg(float degrees) { return lookup(static_cast<double>(degrees) * DEG_TO_INDEX + QUARTER_TURN_INDEX); }
