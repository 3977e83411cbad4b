// The sine table's defining entries and the four lookups: truncation toward zero, 16-bit
// wrap of negative products and of many turns, and products too large to truncate.
#include <cmath>
#include <limits>

#include "tests/support/support.h"
#include "util/angle_table.h"

namespace {

TEST(AngleTable, EntriesAreSinesOfFloatAngles) {
    EXPECT_EQ(SINE_TABLE[0], 0.0f);
    EXPECT_EQ(SINE_TABLE[16384], 1.0f);
    EXPECT_EQ(SINE_TABLE[49152], -1.0f);
    EXPECT_FLOAT_EQ(SINE_TABLE[32768], -8.742278e-8f);  // the sine of pi rounded to float
    for (int i = 0; i < 65536; ++i) {
        double angle = static_cast<float>(2.0 * M_PI * i / 65536.0);
        ASSERT_EQ(SINE_TABLE[i], static_cast<float>(std::sin(angle))) << i;
    }
    EXPECT_EQ(RAD_TO_INDEX, 10430.21875f);
    EXPECT_FLOAT_EQ(DEG_TO_INDEX, 182.041672f);
    EXPECT_EQ(QUARTER_TURN_INDEX, 16384.0f);
}

struct Lookup {
    const char* call;
    float (*lookup)(float);
    float angle;
    int index;       // the table entry the lookup must return
    float expected;  // its value, approximately
};

const float NaN = std::numeric_limits<float>::quiet_NaN();

const Lookup LOOKUPS[] = {
    {"sin_deg(90)", table_sin_deg, 90.0f, 16383, 1.0f},
    {"cos_deg(0)", table_cos_deg, 0.0f, 16384, 1.0f},
    {"sin_deg(30)", table_sin_deg, 30.0f, 5461, 0.49997234f},
    {"sin_deg(180)", table_sin_deg, 180.0f, 32767, 0.0000958f},
    {"sin_deg(360)", table_sin_deg, 360.0f, 65535, -0.0000957f},
    {"sin(-0.0001) wraps -1", table_sin, -0.0001f, 65535, -0.0000957f},
    {"sin_deg(-90) truncates toward zero", table_sin_deg, -90.0f, 49153, -1.0f},
    {"cos_deg(90)", table_cos_deg, 90.0f, 32767, 0.0000958f},
    {"cos(0)", table_cos, 0.0f, 16384, 1.0f},
    {"sin(pi/2) one step short", table_sin, 1.5707964f, 16383, 1.0f},
    {"sin_deg(3600): ten turns", table_sin_deg, 3600.0f, 65526, -0.000958738f},
    {"sin_deg(-3600)", table_sin_deg, -3600.0f, 10, 0.000958738f},
    // The 65535 scale drifts over many turns: sin(1000) is 0.827, the table gives 0.818.
    {"sin(1000)", table_sin, 1000.0f, 9994, 0.8181365f},
    {"cos(-1000)", table_cos, -1000.0f, 6390, 0.5750241f},
    {"sin(1e30) too large to truncate", table_sin, 1e30f, 0, 0.0f},
    {"cos_deg(-inf)", table_cos_deg, -std::numeric_limits<float>::infinity(), 0, 0.0f},
    {"sin(NaN)", table_sin, NaN, 0, 0.0f},
};

TEST(AngleTable, Lookups) {
    for (const Lookup& l : LOOKUPS) {
        float got = l.lookup(l.angle);
        EXPECT_EQ(got, SINE_TABLE[l.index]) << l.call << ": expected entry " << l.index;
        EXPECT_NEAR(got, l.expected, 1e-5) << l.call;
    }
}

}  // namespace
