// Table-driven sine and cosine: one table of 65536 single-precision sines indexed by the
// angle scaled to a 16-bit turn, so a lookup is a multiply, a truncation and a load. The
// product is truncated toward zero and wrapped to its low 16 bits; there is no rounding to
// the nearest step and no interpolation. Both scales map a full turn to 65535. Products
// whose truncation does not fit 64 bits (beyond +-2^63, infinities, NaN) use index 0, as a
// hardware conversion's "integer indefinite" value would, instead of converting out of
// range. The lookups are inline: a call would cost more than the lookup itself.
#pragma once

#include <array>
#include <cstdint>

constexpr float RAD_TO_INDEX = static_cast<float>(65535.0 / (2.0 * 3.14159265358979323846));
constexpr float DEG_TO_INDEX = static_cast<float>(65535.0 / 360.0);
constexpr float QUARTER_TURN_INDEX = 16384.0f;

// Entry i is sin(2 pi i / 65536): the angle rounded to float, its sine taken in double and
// rounded to float. Built at start-up.
extern const std::array<float, 65536> SINE_TABLE;

// The entry of a product of an angle and a scale, computed in double.
inline float angle_table_lookup(double p) {
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    uint16_t index = 0;
    if (p > -LIMIT && p < LIMIT) index = static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(p)));
    return SINE_TABLE[index];
}

// Sine and cosine of an angle in radians. Within the first turn they are within 2e-4 of the
// true values; as a turn maps to 65535 steps, not 65536, the error grows by about 1e-4 with
// every further turn, so keep angles near 0 to 2 pi.
inline float table_sin(float radians) { return angle_table_lookup(static_cast<double>(radians) * RAD_TO_INDEX); }
inline float table_cos(float radians) {
    return angle_table_lookup(static_cast<double>(radians) * RAD_TO_INDEX + QUARTER_TURN_INDEX);
}
// The same in degrees.
inline float table_sin_deg(float degrees) { return angle_table_lookup(static_cast<double>(degrees) * DEG_TO_INDEX); }
inline float table_cos_deg(float degrees) {
    return angle_table_lookup(static_cast<double>(degrees) * DEG_TO_INDEX + QUARTER_TURN_INDEX);
}
