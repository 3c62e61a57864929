#include "resampling/ResamplingFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace kolu
{

namespace
{
// The modified Bessel function of the first kind and order 0 from its power series sum ((x/2)^k / k!)^2, quick
// for the window parameters used here (x below 20). Not std::cyl_bessel_i, which computes through lgamma and so
// writes the C library's global signgam: meters built on two threads at once would race on it.
double besselI0 (double x) noexcept
{
    const double halfX = 0.5 * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 500 && term > sum * 1.0e-17; ++k)
    {
        term *= (halfX / k) * (halfX / k);
        sum += term;
    }
    return sum;
}

// Kaiser's length estimate N - 1 = (A - 7.95) / (2.285 * transition) solved for the attenuation A that the length
// buys, then his empirical beta for that attenuation.
double kaiserBeta (int ratio, const ResamplingFilterShape& shape)
{
    const double transitionRadians = 2.0 * std::numbers::pi * (shape.stopbandEdge - shape.passbandEdge) / ratio;
    const double order = 2.0 * ratio * shape.halfLengthPerPhase;
    const double attenuationDb = 7.95 + 2.285 * order * transitionRadians;

    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    return 0.0;
}
} // namespace

std::vector<double> ResamplingFilterDesign::designLowPass (int ratio, const ResamplingFilterShape& shape)
{
    const int halfLengthPerPhase = shape.halfLengthPerPhase;
    if (ratio < 1 || halfLengthPerPhase < 1)
        throw std::invalid_argument ("A resampling filter needs a ratio and a half length of at least 1");
    // Below half the largest int, no count of taps overflows, here or in a resampler's buffers.
    if (2LL * ratio * halfLengthPerPhase + 1 > std::numeric_limits<int>::max() / 2)
        throw std::invalid_argument ("A resampling filter cannot have this many taps");
    if (!(shape.passbandEdge > 0.0 && shape.passbandEdge < shape.stopbandEdge && shape.stopbandEdge < 1.0))
        throw std::invalid_argument ("A resampling filter needs band edges with 0 < passband < stopband < 1");

    if (ratio == 1)
        return { 1.0 };

    const int centre = ratio * halfLengthPerPhase;
    const double beta = kaiserBeta (ratio, shape);
    const double windowNorm = besselI0 (beta);
    std::vector<double> taps (static_cast<std::size_t> (2 * centre + 1));
    double sum = 0.0;
    for (int t = 0; t <= 2 * centre; ++t)
    {
        // The cut-off sits at the lower rate's Nyquist frequency, so the sinc crosses zero at every ratio-th tap:
        // written as exact zeros, they make the upsampler reproduce its input samples unchanged where it meets them.
        const int offset = t - centre;
        const double x = std::numbers::pi * offset / ratio;
        const double sinc = offset == 0 ? 1.0 : offset % ratio == 0 ? 0.0 : std::sin (x) / x;
        const double position = static_cast<double> (offset) / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - position * position))) / windowNorm;
        taps[static_cast<std::size_t> (t)] = sinc * window / ratio;
        sum += taps[static_cast<std::size_t> (t)];
    }
    for (auto& tap : taps)
        tap /= sum;
    return taps;
}

} // namespace kolu
