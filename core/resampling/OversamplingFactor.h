#pragma once

#include <array>
#include <span>

namespace kolu
{

/** The oversampling factor of true-peak measurement and limiting at a sample rate: the smallest
    factor whose oversampled rate reaches 192 kHz, the largest one when none does. With a limiter
    any whole factor up to 8 but 7 will do; without one only powers of two are used. [any thread] */
inline int chooseOversamplingFactor (double sampleRate, bool withLimiter) noexcept
{
    constexpr double minimumOversampledRate = 192000.0;
    constexpr std::array<int, 7> limiterFactors{ 1, 2, 3, 4, 5, 6, 8 };
    constexpr std::array<int, 4> meterFactors{ 1, 2, 4, 8 };

    const std::span<const int> factors = withLimiter ? std::span<const int> (limiterFactors) : meterFactors;
    for (int factor : factors)
        if (factor * sampleRate >= minimumOversampledRate)
            return factor;
    return factors.back();
}

} // namespace kolu
