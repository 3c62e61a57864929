#include "IntegerSampleGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

IntegerSampleGrid::IntegerSampleGrid (int bitsPerSample) : bits (bitsPerSample)
{
    if (bitsPerSample < 0 || bitsPerSample > 32)
        throw std::invalid_argument ("An integer sample grid takes 1 to 32 bits per sample, or 0 for floating point");
    if (bits == 0)
        return;
    stepsPerUnit = std::ldexp (1.0, bits - 1);
    highestStep = (std::int64_t{ 1 } << (bits - 1)) - 1;
    lowestStep = -highestStep - 1;
}

std::int64_t IntegerSampleGrid::nearestStep (double sample) const noexcept
{
    if (std::isnan (sample))
        return 0;
    // Clipped before rounding, so that no value (infinity included) overflows the conversion.
    const auto scaled =
        std::clamp (sample * stepsPerUnit, static_cast<double> (lowestStep), static_cast<double> (highestStep));
    return static_cast<std::int64_t> (scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

void IntegerSampleGrid::quantise (float* samples, int numSamples) const noexcept
{
    if (bits == 0)
        return;
    // Dividing by a power of two is exact: the float read back from the file is this same value (above 24 bits a
    // float cannot hold every step, and the nearest float is what a reader returns as well).
    for (int i = 0; i < numSamples; ++i)
        samples[i] = static_cast<float> (static_cast<double> (nearestStep (samples[i])) / stepsPerUnit);
}

std::int32_t IntegerSampleGrid::toLeftJustified (float sample) const noexcept
{
    return static_cast<std::int32_t> (nearestStep (sample) * (std::int64_t{ 1 } << (32 - bits)));
}

} // namespace kolu
