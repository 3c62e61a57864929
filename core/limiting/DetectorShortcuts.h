#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace kolu
{

/** The detector's release scale per sample goes through log10f but is a whole number: a cheap, far more precise
    estimate gives the same scale except right at a step, where the library function itself is called. So the
    scale is the library function's, bit for bit, at a fraction of the cost. [any thread] */
namespace DetectorShortcuts
{

/** The limiter's release scale: how many periods a release at level v lasts, from 1 (far louder than
    the recent loudness) to periodsAtLoudness, computed in single precision from log10f. */
inline int releaseScaleExactly (float v, float loudnessDb, float periodsAtLoudness) noexcept
{
    const float share = std::min (1.0f, 20.0f * std::log10 (v) / loudnessDb);
    return share > 0.0f ? static_cast<int> (std::max (1.0f, periodsAtLoudness * share)) : 1;
}

/** Per 64th of an octave of mantissa: 1 / (1 + (j + 0.5) / 64) and its log10; for vectors, per 16th: that
    reciprocal rounded to a float, and -log2 of the float. */
struct LogarithmTable
{
    std::array<double, 64> reciprocal{}, log10OfInverse{};
    alignas (64) std::array<float, 16> sixteenthReciprocal{};
    std::array<double, 16> log2OfSixteenthInverse{};
};

inline const LogarithmTable& logarithmTable() noexcept
{
    static const auto table = []
    {
        LogarithmTable t;
        for (std::size_t j = 0; j < 64; ++j)
        {
            t.reciprocal[j] = 1.0 / (1.0 + (static_cast<double> (j) + 0.5) / 64.0);
            t.log10OfInverse[j] = -std::log10 (t.reciprocal[j]);
        }
        for (std::size_t j = 0; j < 16; ++j)
        {
            t.sixteenthReciprocal[j] = static_cast<float> (1.0 / (1.0 + (static_cast<double> (j) + 0.5) / 16.0));
            t.log2OfSixteenthInverse[j] = -std::log2 (static_cast<double> (t.sixteenthReciprocal[j]));
        }
        return t;
    }();
    return table;
}

/** releaseScaleExactly for one recent loudness, prepared once per block. */
class ReleaseScale
{
public:
    ReleaseScale (float loudnessDbToUse, float periodsAtLoudnessToUse) noexcept
        : loudnessDb (loudnessDbToUse), periodsAtLoudness (periodsAtLoudnessToUse),
          // Far from 0 dB the double-precision estimate below is within 1e-5 of the float result.
          usable (std::isfinite (loudnessDbToUse) && std::abs (loudnessDbToUse) >= 0.01f &&
                  periodsAtLoudnessToUse >= 2.0f && periodsAtLoudnessToUse <= 1000.0f),
          scaleFactor (usable ? 20.0 * static_cast<double> (periodsAtLoudnessToUse) / loudnessDbToUse : 0.0),
          maximumPeriods (static_cast<int> (periodsAtLoudnessToUse)),
          stepsSpan ((maximumPeriods - 1) * 0x10000 + 2 * 8), table (&logarithmTable())
    {
    }

    /** releaseScaleExactly (v, loudnessDb, periodsAtLoudness). */
    int operator() (float v) const noexcept
    {
        const int scale = scaleClearOfSteps (v);
        return scale > 0 ? scale : releaseScaleExactly (v, loudnessDb, periodsAtLoudness);
    }

    /** releaseScaleExactly's scale where the estimate lies too far from a step for the float formula to fall on
        its other side, else 0. */
    int scaleClearOfSteps (float v) const noexcept
    {
        if (!usable || !(v >= std::numeric_limits<float>::min() && v <= std::numeric_limits<float>::max()))
            return 0;

        // The steps are the whole numbers of periods from 1 to periodsAtLoudness; below and above them the scale
        // is 1 and periodsAtLoudness either way. Which side of a step a level falls on is as good as random, so
        // the tests are on whole numbers (units of 1 / 65536 period), which the compiler combines without branches.
        constexpr double unitsPerPeriod = 65536.0;
        constexpr std::int64_t margin = 8; // about 1.2e-4 period, far above the estimate's error
        const auto units = static_cast<std::int64_t> (log10Estimate (v) * scaleFactor * unitsPerPeriod);
        const std::int64_t whole = units >> 16;
        const std::int64_t fraction = units & 0xffff;
        const bool clearOfWholeNumber = static_cast<std::uint64_t> (fraction - margin) <= 0xffff - 2 * margin;
        const bool withinSteps =
            static_cast<std::uint64_t> (units - (0x10000 - margin)) <= static_cast<std::uint64_t> (stepsSpan);
        const std::int64_t clamped = whole < 1 ? 1 : whole > maximumPeriods ? maximumPeriods : whole;
        return (!clearOfWholeNumber & withinSteps) ? 0 : static_cast<int> (clamped);
    }

private:
    friend class ReleaseScaleTable;

    /** log10 (v) within about 1e-11 for a positive normal float. */
    double log10Estimate (float v) const noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t> (v);
        const int exponent = static_cast<int> (bits >> 23) - 127;
        const double mantissa = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // 1 to 2
        const auto j = static_cast<std::size_t> ((bits >> 17) & 63u);

        // log10 (m) = log10 (1 / c) + log10 (m c) with m c within 1 +- 1/128: five terms of log (1 + r).
        const double r = mantissa * table->reciprocal[j] - 1.0;
        const double r2 = r * r;
        const double logOfRest = r - r2 * (0.5 - r * (1.0 / 3.0)) + (r2 * r2) * (-0.25 + r * 0.2);
        constexpr double log10Of2 = 0.30102999566398120;
        constexpr double log10e = 0.43429448190325183;
        return static_cast<double> (exponent) * log10Of2 + table->log10OfInverse[j] + logOfRest * log10e;
    }

    float loudnessDb;
    float periodsAtLoudness;
    bool usable;                 // whether the estimate serves
    double scaleFactor;          // periods per unit of log10 (v), 0 where the estimate does not serve
    std::int64_t maximumPeriods; // whole periods at the recent loudness
    std::int64_t stepsSpan;      // from just below 1 to just above maximumPeriods periods, in units
    const LogarithmTable* table;
};

/** The release scale looked up by level: levels from 2^-40 to 2^8 (about -240 to +48 dB) fall into bands of
    1/512 octave, each holding its one scale, refilled when the loudness changes. Where the estimates at both ends
    of a stretch of bands are clear of the steps and agree, the stretch has that scale (the logarithm rises with
    the level); otherwise it is halved, and a band that holds a step stays mixed. Levels in mixed bands or outside
    the bands are worked out one by one. The results are releaseScaleExactly's throughout. */
class ReleaseScaleTable
{
public:
    /** Allocates the table. [message thread] */
    ReleaseScaleTable() : steps (bandCount + spareBytes, mixed) {}

    /** Takes the recent loudness for the levels to come, refilling the table when it changed. [audio thread] */
    void setLoudness (float loudnessDb, float periodsAtLoudness) noexcept
    {
        if (std::bit_cast<std::uint32_t> (loudnessDb) == std::bit_cast<std::uint32_t> (tableLoudnessDb) &&
            periodsAtLoudness == scale.periodsAtLoudness)
            return;
        tableLoudnessDb = loudnessDb;
        scale = ReleaseScale (loudnessDb, periodsAtLoudness);
        estimate.prepare (scale);
        std::fill (steps.begin(), steps.end(), mixed);
        // The table holds scales up to mixed - 1; beyond that, or without the estimate, it stays unused.
        if (scale.usable && periodsAtLoudness < static_cast<float> (mixed))
            fillBands (0, bandCount - 1, scaleAtEnd (0, false), scaleAtEnd (bandCount - 1, true));
    }

    /** releaseScaleExactly (v, loudness, periods) for the loudness and periods last set. [audio thread] */
    int operator() (float v) const noexcept
    {
        const std::uint32_t band = (std::bit_cast<std::uint32_t> (v) >> bandShift) - firstBand;
        if (band < bandCount && steps[band] != mixed) [[likely]]
            return steps[band];
        return scale (v);
    }

    /** The band of a level v is (bits of v >> bandShift) - firstBand, when below bandCount. */
    static constexpr int bandShift = 23 - 9; // the exponent and the mantissa's first 9 bits
    static constexpr std::uint32_t firstBand = (127u - 40u) << 9;
    static constexpr std::uint32_t bandCount = 48u << 9;
    /** What a band's byte holds when the band has no one scale. */
    static constexpr std::uint8_t mixed = 255;
    /** Bytes past the last band (mixed), so that a four-byte read at any band stays inside the table. */
    static constexpr std::uint32_t spareBytes = 3;

    /** One byte per band (its scale or mixed), then spareBytes bytes; for lookups on vectors. [audio thread] */
    const std::uint8_t* bandSteps() const noexcept { return steps.data(); }

    /** The scale worked out on vectors in single precision, in units of 1 / 65536 period: for a positive normal
        level v = 2^e m, m in the j-th sixteenth above 1 and r = m c[j] - 1 (c from logarithmTable()),
            units = e * unitsPerOctave + (scaledLogarithm[j] + r * (series[0] + r * (series[1] + ...)))
        which is log2 (v) * unitsPerOctave within 65536 * (3e-7 |periods per octave| + 1.2e-7 (P + 2)) units (P the
        most whole periods; the series leaves 2e-10 octave, the rest is rounding). The margin is twice that plus
        ReleaseScale's eight plus sixteen: an estimate that far from every step lies on ReleaseScale's side. The units
        are held between 1.5 and P + 0.5 periods (the scale is 1 below 2 and P from P on). The rest is operator()'s. */
    struct Estimate
    {
        alignas (64) std::array<float, 16> scaledLogarithm{};
        std::array<float, 5> series{};
        float unitsPerOctave = 0.0f;
        float lowestUnits = 0.0f, highestUnits = 0.0f;
        std::int32_t margin = 0;
        bool usable = false;

        /** Sets the constants for a scale. [audio thread] */
        void prepare (const ReleaseScale& releaseScale) noexcept
        {
            usable = false;
            if (!releaseScale.usable)
                return;
            constexpr double unitsPerPeriod = 65536.0;
            const double periodsPerOctave = releaseScale.scaleFactor * 0.30102999566398120;
            const auto periods = static_cast<double> (releaseScale.maximumPeriods);
            const double error = unitsPerPeriod * (3e-7 * std::abs (periodsPerOctave) + 1.2e-7 * (periods + 2.0));
            const double widest = 8.0 + std::ceil (2.0 * error) + 16.0;
            // A wider margin would leave too many levels to the slow path; the table serves better.
            if (!(widest <= maximumMargin))
                return;
            const double units = periodsPerOctave * unitsPerPeriod;
            const auto& logarithms = logarithmTable();
            for (std::size_t j = 0; j < scaledLogarithm.size(); ++j)
                scaledLogarithm[j] = static_cast<float> (logarithms.log2OfSixteenthInverse[j] * units);
            // log2 (1 + r) = log2 (e) (r - r^2 / 2 + r^3 / 3 - ...); five terms leave 2e-10 for |r| below 1 / 32.
            for (std::size_t i = 0; i < series.size(); ++i)
                series[i] = static_cast<float> ((i % 2 == 0 ? 1.0 : -1.0) * std::numbers::log2e /
                                                static_cast<double> (i + 1) * units);
            unitsPerOctave = static_cast<float> (units);
            lowestUnits = static_cast<float> (1.5 * unitsPerPeriod);
            highestUnits = static_cast<float> ((periods + 0.5) * unitsPerPeriod);
            margin = static_cast<std::int32_t> (widest);
            usable = true;
        }

        static constexpr double maximumMargin = 4096.0;
    };

    /** The constants for the loudness last set. [audio thread] */
    const Estimate& getEstimate() const noexcept { return estimate; }

private:
    // The estimate at the lowest or the highest level of a band.
    int scaleAtEnd (std::uint32_t band, bool highest) const noexcept
    {
        const std::uint32_t lowestBits = (band + firstBand) << bandShift;
        return scale.scaleClearOfSteps (
            std::bit_cast<float> (highest ? lowestBits + (1u << bandShift) - 1u : lowestBits));
    }

    /** Fills the bands first to last, whose ends have the estimates atFirst and atLast (0: near a step). Only
        stretches holding a step are halved further, at most fifteen deep: a refill takes a few thousand estimates. */
    void fillBands (std::uint32_t first, std::uint32_t last, int atFirst, int atLast) noexcept
    {
        if (atFirst > 0 && atFirst == atLast)
        {
            std::fill (steps.begin() + first, steps.begin() + last + 1, static_cast<std::uint8_t> (atFirst));
            return;
        }
        if (first == last)
            return; // a step lies in the band, or too close to one of its ends
        const std::uint32_t middle = first + (last - first) / 2;
        fillBands (first, middle, atFirst, scaleAtEnd (middle, true));
        fillBands (middle + 1, last, scaleAtEnd (middle + 1, false), atLast);
    }

    std::vector<std::uint8_t> steps;
    Estimate estimate;
    float tableLoudnessDb = std::numeric_limits<float>::quiet_NaN();
    ReleaseScale scale{ std::numeric_limits<float>::quiet_NaN(), 0.0f };
};

} // namespace DetectorShortcuts

} // namespace kolu
