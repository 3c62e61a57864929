#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kolu
{

/** A shortcut for the transcendental function the limiter's detector needs for every sample: the
    release scale, which goes through log10f. The result is coarse (a whole number), so a cheap
    approximation that is far more precise than that gives the same result, except where the exact
    value lies right at a rounding boundary; there the shortcut calls the library function itself.
    The result is therefore that of the library function, bit for bit, at a fraction of the cost.
    [any thread] */
namespace DetectorShortcuts
{

/** The limiter's release scale: how many periods a release at level v lasts, from 1 (far louder than
    the recent loudness) to periodsAtLoudness, computed in single precision from log10f. */
inline int releaseScaleExactly (float v, float loudnessDb, float periodsAtLoudness) noexcept
{
    const float share = std::min (1.0f, 20.0f * std::log10 (v) / loudnessDb);
    return share > 0.0f ? static_cast<int> (std::max (1.0f, periodsAtLoudness * share)) : 1;
}

/** For mantissas of 1 + j / 64 to 1 + (j + 1) / 64: 1 / (1 + (j + 0.5) / 64) and its log10, the table of the
    logarithm below. */
struct LogarithmTable
{
    std::array<double, 64> reciprocal{}, log10OfInverse{};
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
          table (logarithmTable())
    {
    }

    /** releaseScaleExactly (v, loudnessDb, periodsAtLoudness). */
    int operator() (float v) const noexcept
    {
        if (!usable || !(v >= minimumNormal && v <= maximumFinite))
            return releaseScaleExactly (v, loudnessDb, periodsAtLoudness);

        // Whole numbers of periods are the boundaries where the float result may fall either way.
        constexpr double margin = 1.0e-4;
        const double periods = log10Estimate (v) * scaleFactor;
        if (periods > static_cast<double> (periodsAtLoudness) + margin)
            return static_cast<int> (periodsAtLoudness);
        if (periods < 1.0 - margin && std::abs (periods) > margin)
            return 1;
        if (periods >= 1.0 - margin)
        {
            const auto whole = static_cast<int> (periods);
            const double fraction = periods - static_cast<double> (whole);
            if (fraction > margin && fraction < 1.0 - margin)
                return whole;
        }
        return releaseScaleExactly (v, loudnessDb, periodsAtLoudness);
    }

private:
    static constexpr float minimumNormal = 1.17549435e-38f;
    static constexpr float maximumFinite = 3.40282347e+38f;

    /** log10 (v) within about 1e-11 for a positive normal float. */
    double log10Estimate (float v) const noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t> (v);
        const int exponent = static_cast<int> (bits >> 23) - 127;
        const double mantissa = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u); // 1 to 2
        const auto j = static_cast<std::size_t> ((bits >> 17) & 63u);

        // log10 (m) = log10 (1 / c) + log10 (m c) with m c within 1 +- 1/128: five terms of log (1 + r).
        const double r = mantissa * table.reciprocal[j] - 1.0;
        const double r2 = r * r;
        const double logOfRest = r - r2 * (0.5 - r * (1.0 / 3.0)) + (r2 * r2) * (-0.25 + r * 0.2);
        constexpr double log10Of2 = 0.30102999566398120;
        constexpr double log10e = 0.43429448190325183;
        return static_cast<double> (exponent) * log10Of2 + table.log10OfInverse[j] + logOfRest * log10e;
    }

    float loudnessDb;
    float periodsAtLoudness;
    bool usable;
    double scaleFactor;
    const LogarithmTable& table;
};

} // namespace DetectorShortcuts

} // namespace kolu
