#include "buffers/IntegerSampleGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace integer_sample_grid_test
{

using namespace kolu;

// Each sample goes to the nearest value an integer file holds, clipped at full scale; the left-justified integer a
// writer takes is that same value, so the meter and the file agree sample for sample.
TEST (IntegerSampleGrid, RoundsToTheNearestStepAndClipsAtFullScale)
{
    struct Case
    {
        int bits;
        float input;
        float expected; // the float a reader of the file returns
        std::int32_t leftJustified;
        const char* label;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 16, 0.0f, 0.0f, 0, "silence" },
        { 16, 1000.4f / 32768.0f, 1000.0f / 32768.0f, 1000 << 16, "below a half step rounds down" },
        { 16, 1000.6f / 32768.0f, 1001.0f / 32768.0f, 1001 << 16, "above a half step rounds up" },
        { 16, -1000.6f / 32768.0f, -1001.0f / 32768.0f, -1001 * 65536, "negative values round by magnitude" },
        { 16, 32766.7f / 32768.0f, 32767.0f / 32768.0f, 32767 << 16, "the top step, reached from below" },
        { 16, 1.0f, 32767.0f / 32768.0f, 32767 << 16, "full scale clips to the top step" },
        { 16, 1.41f, 32767.0f / 32768.0f, 32767 << 16, "+3 dB clips to the top step" },
        { 16, -1.0f, -1.0f, std::numeric_limits<std::int32_t>::min(), "negative full scale is a step" },
        { 16, -1.41f, -1.0f, std::numeric_limits<std::int32_t>::min(), "below negative full scale clips" },
        { 16, inf, 32767.0f / 32768.0f, 32767 << 16, "infinity clips" },
        { 16, std::nanf (""), 0.0f, 0, "NaN becomes silence" },
        { 24, 1000000.6f / 8388608.0f, 1000001.0f / 8388608.0f, 1000001 * 256, "24 bits" },
        { 24, 1.5f, 8388607.0f / 8388608.0f, 8388607 * 256, "24 bits clip at their own top step" },
        { 8, 0.5f + 0.4f / 128.0f, 0.5f, 64 << 24, "8 bits" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const IntegerSampleGrid grid (c.bits);
        float sample = c.input;
        grid.quantise (&sample, 1);
        EXPECT_EQ (sample, c.expected);
        EXPECT_EQ (grid.toLeftJustified (c.input), c.leftJustified);
        // A value already on the grid stays where it is, as does its integer.
        float again = sample;
        grid.quantise (&again, 1);
        EXPECT_EQ (again, sample);
        EXPECT_EQ (grid.toLeftJustified (sample), c.leftJustified);
    }
}

TEST (IntegerSampleGrid, FloatingPointLeavesEverySampleAloneAndBadWidthsAreRefused)
{
    const IntegerSampleGrid floating;
    EXPECT_TRUE (floating.isFloatingPoint());
    float samples[] = { 1.41f, -3.0f, 1.0e-9f };
    floating.quantise (samples, 3);
    EXPECT_EQ (samples[0], 1.41f);
    EXPECT_EQ (samples[1], -3.0f);
    EXPECT_EQ (samples[2], 1.0e-9f);

    EXPECT_THROW (IntegerSampleGrid (-1), std::invalid_argument);
    EXPECT_THROW (IntegerSampleGrid (33), std::invalid_argument);
    EXPECT_EQ (IntegerSampleGrid (32).toLeftJustified (1.0f), std::numeric_limits<std::int32_t>::max());
}

} // namespace integer_sample_grid_test
