#include "limiting/DetectorShortcuts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace detector_shortcuts_test
{

using namespace kolu;

// The shortcut stands in for library calls on the limiter's audio path; its results must be the
// library's, bit for bit, or the limiter's output would drift from what it gave before.

TEST (DetectorShortcuts, ReleaseScaleIsTheSinglePrecisionFormulas)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float loudnessDb;
        const char* label;
    };
    const Case cases[] = { { -60.0f, "quiet programme" },
                           { -18.0f, "ordinary programme" },
                           { -3.0f, "loud programme" },
                           { -0.004f, "next to 0 dB" },
                           { 0.0f, "exactly 0 dB" },
                           { 4.0f, "peaks above full scale" },
                           { -inf, "silence" } };
    std::mt19937 random (5);
    std::uniform_real_distribution<float> decades (-9.0f, 2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const DetectorShortcuts::ReleaseScale scale (c.loudnessDb, 50.0f);
        int mismatches = 0;
        for (int i = 0; i < 200000; ++i)
        {
            const float v = std::pow (10.0f, decades (random));
            if (scale (v) != DetectorShortcuts::releaseScaleExactly (v, c.loudnessDb, 50.0f))
                ++mismatches;
        }
        // Silence, the smallest and largest levels and the levels where the scale steps.
        for (const float v : { 0.0f, 1.0e-40f, std::numeric_limits<float>::min(), 1.0f, 3.0e38f, inf })
            EXPECT_EQ (scale (v), DetectorShortcuts::releaseScaleExactly (v, c.loudnessDb, 50.0f)) << "at " << v;
        for (int periods = 0; periods <= 51; ++periods)
        {
            const auto v = static_cast<float> (std::pow (10.0, c.loudnessDb * periods / 1000.0));
            for (const float near : { std::nextafter (v, 0.0f), v, std::nextafter (v, inf) })
                if (scale (near) != DetectorShortcuts::releaseScaleExactly (near, c.loudnessDb, 50.0f))
                    ++mismatches;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

// The table is filled band by band whenever the loudness changes, so it is checked with the loudness
// changing between runs (which must refill it) and with levels right at the ends of its bands, where
// a band that holds a step must not be taken for one that does not.
TEST (DetectorShortcuts, ReleaseScaleTableIsTheSinglePrecisionFormulas)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float loudnesses[] = { -60.0f, -18.0f, -3.0f, -18.0f, -0.004f, 0.0f, 4.0f, -inf, -1.0f };
    DetectorShortcuts::ReleaseScaleTable table;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> decades (-13.0f, 3.0f);
    for (const float loudnessDb : loudnesses)
    {
        SCOPED_TRACE ("loudness " + std::to_string (loudnessDb) + " dB");
        table.setLoudness (loudnessDb, 50.0f);
        int mismatches = 0;
        const auto check = [&] (float v)
        {
            if (table (v) != DetectorShortcuts::releaseScaleExactly (v, loudnessDb, 50.0f))
                ++mismatches;
        };
        for (int i = 0; i < 200000; ++i)
            check (std::pow (10.0f, decades (random)));
        // Both ends of every band around each step, after the bands have been learnt from inside.
        for (int periods = 0; periods <= 51; ++periods)
        {
            const auto bits =
                std::bit_cast<std::uint32_t> (static_cast<float> (std::pow (10.0, loudnessDb * periods / 1000.0)));
            for (const std::uint32_t band : { (bits >> 14) - 1, bits >> 14, (bits >> 14) + 1 })
                for (const std::uint32_t offset : { 0u, 1u, 8191u, 16382u, 16383u })
                    check (std::bit_cast<float> ((band << 14) + offset));
        }
        for (const float v : { 0.0f, 1.0e-40f, std::numeric_limits<float>::min(), 1.0f, 3.0e38f, inf })
            check (v);
        EXPECT_EQ (mismatches, 0);
    }
}

} // namespace detector_shortcuts_test
