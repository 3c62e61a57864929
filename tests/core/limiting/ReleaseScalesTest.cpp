#include "limiting/ReleaseScales.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace release_scales_test
{

using namespace kolu;

// The vector variants replace one table lookup after another on the limiter's audio path; a scale
// that differs changes the release, so every variant must give the lookups' scales, bit for bit, which
// are those of the single-precision formulas. The variant that works the scales out from the levels'
// logarithms decides near each step whether its estimate may be trusted, so it is checked on every
// float close to every step as well.

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();

/** Levels that reach every kind of lane: bands of one scale, bands that hold a step (both ends and the
    middle of the bands around each step), levels outside the bands at both ends, zero, denormals,
    infinities, not-a-number and negative values of all of these. */
std::vector<float> levelsFor (float loudnessDb, std::mt19937& random)
{
    std::vector<float> levels;
    std::uniform_real_distribution<float> decades (-14.0f, 4.0f);
    std::bernoulli_distribution negative (0.5);
    const auto add = [&] (float v) { levels.push_back (negative (random) ? -v : v); };
    for (int i = 0; i < 3000; ++i)
    {
        const float v = std::pow (10.0f, decades (random));
        add (v);
    }
    const float steadyLoudness = std::isfinite (loudnessDb) ? loudnessDb : -20.0f;
    for (int periods = 0; periods <= 51; ++periods)
    {
        const auto bits =
            std::bit_cast<std::uint32_t> (static_cast<float> (std::pow (10.0, steadyLoudness * periods / 1000.0)));
        for (const std::uint32_t band : { (bits >> 14) - 1, bits >> 14, (bits >> 14) + 1 })
            for (const std::uint32_t offset : { 0u, 8191u, 16383u, 1u })
                add (std::bit_cast<float> ((band << 14) + offset));
    }
    const float specials[] = { 0.0f,
                               -0.0f,
                               1.0e-40f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               std::bit_cast<float> (((127u - 40u) << 23) - 1u), // just below the bands
                               std::bit_cast<float> ((127u - 40u) << 23),        // the first band
                               std::bit_cast<float> (((127u + 8u) << 23) - 1u),  // the last band
                               std::bit_cast<float> ((127u + 8u) << 23),         // just above the bands
                               1.0f,
                               3.0e38f,
                               std::numeric_limits<float>::max(),
                               inf,
                               -inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::bit_cast<float> (0x7f800001u) };
    // Spread through the levels, then in a run of their own.
    for (std::size_t i = 0; i < std::size (specials); ++i)
        levels.insert (levels.begin() + static_cast<std::ptrdiff_t> (i * 97 + 3), specials[i]);
    levels.insert (levels.end(), std::begin (specials), std::end (specials));
    return levels;
}

/** The level at which the scale reaches a number of periods, for a loudness and the periods at it. */
float levelAtPeriods (float loudnessDb, float periodsAtLoudness, double periods)
{
    return static_cast<float> (std::pow (10.0, loudnessDb * periods / (20.0 * periodsAtLoudness)));
}

/** Levels a little either side of every step from 1 to periods + 1 periods and of every half period
    between them (where an estimate is held for the steps at both ends), near and far: the floats a
    number of steps of one unit in the last place away, of both signs. */
std::vector<float> levelsNearSteps (float loudnessDb, float periodsAtLoudness)
{
    std::vector<float> levels;
    const std::int64_t offsets[] = { 0, 1, 2, 3, 7, 20, 60, 200, 600, 2000, 6000, 20000 };
    for (int halves = 2; halves <= 2 * static_cast<int> (periodsAtLoudness) + 3; ++halves)
    {
        const auto bits = static_cast<std::int64_t> (
            std::bit_cast<std::uint32_t> (levelAtPeriods (loudnessDb, periodsAtLoudness, halves / 2.0)));
        for (const std::int64_t offset : offsets)
            for (const std::int64_t signedOffset : { offset, -offset })
            {
                const float v = std::bit_cast<float> (static_cast<std::uint32_t> (bits + signedOffset));
                levels.push_back (levels.size() % 3 == 0 ? -v : v);
            }
    }
    return levels;
}

/** Whether the active instruction-set level runs a variant. */
bool runs (ReleaseScales::Function function)
{
    if (function == nullptr)
        return false;
    if (function == ReleaseScales::avx2)
        return simd::isActive (simd::Level::avx2);
    return true;
}

struct Variant
{
    const char* name;
    ReleaseScales::Function function;
};

const Variant variants[] = { { "portable", ReleaseScales::portable },
                             { "sse2", ReleaseScales::sse2 },
                             { "avx2", ReleaseScales::avx2 },
                             { "fastest", ReleaseScales::fastest() } };

/** How many of the scales a variant gives for levels differ from the table's lookup or from
    releaseScaleExactly's, reporting the first few; the levels are handed over in blocks of uneven
    lengths, so that vectors start anywhere and the tails are reached. */
int mismatchesOf (const Variant& variant, const DetectorShortcuts::ReleaseScaleTable& table,
                  const std::vector<float>& levels, float loudnessDb, float periodsAtLoudness)
{
    const int blockLengths[] = { 1, 7, 8, 13, 64, 1000, 3 };
    std::vector<std::int32_t> scales (levels.size(), -1);
    int mismatches = 0;
    std::size_t start = 0;
    for (int block = 0; start < levels.size(); ++block)
    {
        const int length = static_cast<int> (std::min<std::size_t> (
            static_cast<std::size_t> (blockLengths[block % std::size (blockLengths)]), levels.size() - start));
        variant.function (table, levels.data() + start, scales.data() + start, length);
        start += static_cast<std::size_t> (length);
    }
    for (std::size_t k = 0; k < levels.size(); ++k)
    {
        const float v = std::abs (levels[k]);
        const int looked = table (v);
        const int exact = DetectorShortcuts::releaseScaleExactly (v, loudnessDb, periodsAtLoudness);
        if ((scales[k] != looked || scales[k] != exact) && ++mismatches <= 5)
            ADD_FAILURE() << "level " << v << " (bits " << std::bit_cast<std::uint32_t> (v) << "): " << scales[k]
                          << " instead of " << exact << " (the table's lookup: " << looked << ")";
    }
    return mismatches;
}
} // namespace

TEST (ReleaseScales, EveryVariantGivesTheTablesLookups)
{
    // The loudness changes between runs and refills the table; some loudnesses leave the table unused.
    struct Setting
    {
        float loudnessDb, periods;
    };
    const Setting settings[] = { { -18.0f, 50.0f },  { -60.0f, 50.0f },  { -3.0f, 50.0f },    { -18.0f, 50.0f },
                                 { 0.0f, 50.0f },    { 4.0f, 50.0f },    { -inf, 50.0f },     { -0.004f, 50.0f },
                                 { -18.0f, 300.0f }, { -0.5f, 1000.0f }, { -0.01f, 1000.0f }, { -18.0f, 50.5f } };
    for (const auto& variant : variants)
    {
        if (!runs (variant.function))
            continue;
        std::mt19937 random (7);
        DetectorShortcuts::ReleaseScaleTable table;
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (std::string (variant.name) + ", loudness " + std::to_string (setting.loudnessDb) + " dB, " +
                          std::to_string (setting.periods) + " periods");
            table.setLoudness (setting.loudnessDb, setting.periods);
            const auto levels = levelsFor (setting.loudnessDb, random);
            EXPECT_EQ (mismatchesOf (variant, table, levels, setting.loudnessDb, setting.periods), 0);
        }
    }
}

// Every float within a few hundred units in the last place of every step (and of every half period,
// where the estimate is held), and floats further out: the estimate must leave each level it cannot
// place for certain to the table, for steep and shallow steps, positive loudness, a fractional number
// of periods, the widest margin the estimate still takes and a loudness where it is not used at all.
TEST (ReleaseScales, EveryVariantGivesTheExactScaleNearEveryStep)
{
    struct Setting
    {
        float loudnessDb, periods;
    };
    const Setting settings[] = { { -18.0f, 50.0f },  { -3.0f, 50.0f },    { -60.0f, 50.0f }, { 4.0f, 50.0f },
                                 { 12.0f, 50.0f },   { -18.0f, 50.5f },   { -120.0f, 2.0f }, { -18.0f, 300.0f },
                                 { -0.5f, 1000.0f }, { -0.01f, 1000.0f }, { -0.004f, 50.0f } };
    for (const auto& variant : variants)
    {
        if (!runs (variant.function))
            continue;
        DetectorShortcuts::ReleaseScaleTable table;
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (std::string (variant.name) + ", loudness " + std::to_string (setting.loudnessDb) + " dB, " +
                          std::to_string (setting.periods) + " periods");
            table.setLoudness (setting.loudnessDb, setting.periods);
            auto levels = levelsNearSteps (setting.loudnessDb, setting.periods);
            for (int periods = 2; periods <= static_cast<int> (setting.periods); ++periods)
            {
                const auto bits = std::bit_cast<std::uint32_t> (
                    levelAtPeriods (setting.loudnessDb, setting.periods, static_cast<double> (periods)));
                for (std::uint32_t b = bits - 300; b <= bits + 300; ++b)
                    levels.push_back (std::bit_cast<float> (b));
            }
            EXPECT_EQ (mismatchesOf (variant, table, levels, setting.loudnessDb, setting.periods), 0);
        }
    }
}

} // namespace release_scales_test
