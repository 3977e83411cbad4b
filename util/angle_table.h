// Table-driven sine and cosine: one table of 65536 single-precision sines indexed by the
// angle scaled to a 16-bit turn, so a lookup is a multiply, a truncation and a load. The
// product is truncated toward zero and wrapped to its low 16 bits; there is no rounding to
// the nearest step and no interpolation. Both scales map a full turn to 65535.
#pragma once

#include <array>

constexpr float RAD_TO_INDEX = static_cast<float>(65535.0 / (2.0 * 3.14159265358979323846));
constexpr float DEG_TO_INDEX = static_cast<float>(65535.0 / 360.0);
constexpr float QUARTER_TURN_INDEX = 16384.0f;

// Entry i is sin(2 pi i / 65536): the angle rounded to float, its sine taken in double and
// rounded to float. Built at start-up.
extern const std::array<float, 65536> SINE_TABLE;

float table_sin(float radians);
float table_cos(float radians);
float table_sin_deg(float degrees);
float table_cos_deg(float degrees);
