#include "limiting/DetectorShortcuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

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
