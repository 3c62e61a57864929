#pragma once

#include "limiting/OnePoleCoefficientsPass.h"
#include "limiting/PeriodTracker.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// The period tracker's loop, in a header so that another chain (HoldAndRelease's) can be compiled into it. Code
// that includes it must not contract products and sums into fused multiply-adds, or the band and the mean periods
// would no longer be the tracker's own.

// GCC takes always_inline on a lambda after noexcept; clang does not parse it there, so its build goes without.
#if defined(__clang__)
#define KOLU_RUN_ALWAYS_INLINE
#else
#define KOLU_RUN_ALWAYS_INLINE __attribute__ ((always_inline))
#endif

namespace kolu
{

template <int RunLength, typename Chain>
void PeriodTracker::processWithChain (const float* peaks, float* periods, int numSamples, Chain& chain) noexcept
{
    // The band's coefficient follows the mean period, so each sample would wait for the mean, an exponential and the
    // band before it. Between crossings, though, the mean only moves towards the last period: so runs have their means
    // worked out ahead as if nothing crossed (the next run's alongside the band) and their coefficients in vectors; a
    // crossing ends the run at its sample. Every value is formed as one sample at a time forms it.
    const float rate = sampleRate;
    const float slowSmoothing = trackerSmoothing;
    const float smoothingOfPeriod = periodSmoothing;

    float lowPass = trackerLowPass, slowLowPass = trackerSlowLowPass;
    float frequency = trackerFrequency;
    bool wasNegative = trackerWasNegative;
    std::int64_t period = lastPeriod, periodCount = periodCounter;
    float meanPeriod = averagePeriod;

    float coefficients[RunLength];
    float cachedFrequency = trackerCachedFrequency, cachedCoefficient = trackerCachedCoefficient;
#if defined(__x86_64__)
    // Called by name, so that a loop built for their instruction set takes the variants in, constants out of the runs.
    const bool onAvx512 = coefficientsOf == OnePoleCoefficients::avx512;
    const bool onAvx2 = coefficientsOf == OnePoleCoefficients::avx2Fma;
#endif

    int length = std::min (RunLength, numSamples);
    bool meansReady = false;
    // The samples before final have their mean periods final.
    int final = 0;
    for (int k = 0; k < numSamples;)
    {
        const auto last = static_cast<float> (period);
        // Once the last period and the mean are at least one sample, the mean stays between the two, so the floor is
        // left out (below 2^24 samples, where the difference from the last period is exact when it matters).
        const bool floorNeeded = !(last >= 1.0f && last < 16777216.0f && meanPeriod >= 1.0f);

        // Runs grow back to RunLength after a crossing, doubling each time.
        const int nextLength = std::min ({ RunLength, 2 * length, numSamples - k - length });
        // Always inlined, so that an entry point that flattens the loop takes in what the run calls.
        const auto runOnce = [&] (auto floored) noexcept KOLU_RUN_ALWAYS_INLINE
        {
            const auto nextMean = [last, smoothingOfPeriod] (float mean) noexcept
            {
                const float moved = (mean - last) * smoothingOfPeriod + last;
                if constexpr (decltype (floored)::value)
                    return std::max (1.0f, moved);
                else
                    return moved;
            };
            // The run's mean periods as if nothing crossed, unless worked out alongside the run before.
            float* const means = periods + k;
            if (!meansReady)
            {
                float mean = meanPeriod;
                for (int j = 0; j < length; ++j)
                    means[j] = mean = nextMean (mean);
            }
            // A steady tone brings the mean to rest: the coefficient worked out last serves the whole run.
            if (means[0] == meanPeriod && frequency == cachedFrequency &&
                frequency == std::max (minimumTrackerHz, rate / meanPeriod))
                std::fill (coefficients, coefficients + length, cachedCoefficient);
            else
            {
                // The frequencies from the means inside the vectors: stored during the run before, they load at once.
#if defined(__x86_64__)
                if (onAvx512)
                    OnePoleCoefficients::onAvx512 (frequency, means, coefficients, length, rate, minimumTrackerHz);
                else if (onAvx2)
                    OnePoleCoefficients::onAvx2 (frequency, means, coefficients, length, rate, minimumTrackerHz);
                else
#endif
                    OnePoleCoefficients::onAnyProcessor (frequency, means, coefficients, length, rate,
                                                         minimumTrackerHz);
                cachedFrequency = length > 1 ? std::max (minimumTrackerHz, rate / means[length - 2]) : frequency;
                cachedCoefficient = coefficients[length - 1];
            }

            const auto crossesAt = [&] (std::ptrdiff_t j) noexcept
            {
                const float x = peaks[k + j];
                lowPass = (lowPass - x) * coefficients[j] + x;
                slowLowPass = (slowLowPass - lowPass) * slowSmoothing + lowPass;
                const float band = lowPass - slowLowPass;
                const bool crossed = wasNegative && band >= 0.0f;
                wasNegative = band < 0.0f;
                return crossed;
            };

            float* const nextMeans = means + length;
            float mean = means[length - 1];
            // Pointer-wide, so that the loop keeps one counter rather than a copy for the indices.
            std::ptrdiff_t j = 0;
            bool crossed = false;
            // The band from j up to end, the next run's means alongside where withMeans, and the other chain as far
            // as it has samples, counted out before the loop so that the loop keeps no count of the chain's own.
            const auto bandUpTo = [&] (std::ptrdiff_t end, auto withMeans) noexcept
            {
                const std::ptrdiff_t steps = std::min (end - j, chain.available());
                std::ptrdiff_t i = 0;
                for (; i < steps; ++i, ++j)
                {
                    chain.stepAt (i);
                    if constexpr (decltype (withMeans)::value)
                        nextMeans[j] = mean = nextMean (mean);
                    if (crossesAt (j)) [[unlikely]]
                    {
                        crossed = true;
                        ++i;
                        break;
                    }
                }
                chain.advance (i);
                for (; !crossed && j < end; ++j)
                {
                    if constexpr (decltype (withMeans)::value)
                        nextMeans[j] = mean = nextMean (mean);
                    if (crossesAt (j)) [[unlikely]]
                    {
                        crossed = true;
                        break;
                    }
                }
            };
            // The other chain learns of the samples the run before made final only now, after this run's
            // coefficients, so that its pass over them (divisions, in HoldAndRelease's) overlaps the band.
            chain.tracked (final);
            const int overlapped = std::min (length, nextLength);
            bandUpTo (overlapped, std::true_type{});
            if (!crossed)
            {
                for (int i = overlapped; i < nextLength; ++i)
                    nextMeans[i] = mean = nextMean (mean);
                bandUpTo (length, std::false_type{});
            }
            return std::pair{ j, crossed };
        };
        const auto [j0, crossed] = floorNeeded ? runOnce (std::true_type{}) : runOnce (std::false_type{});
        auto j = static_cast<int> (j0);
        float* const means = periods + k;

        periodCount += j;
        if (crossed)
        {
            const float before = j > 0 ? means[j - 1] : meanPeriod;
            period = periodCount;
            periodCount = 1;
            const auto newLast = static_cast<float> (period);
            means[j] = std::max (1.0f, (before - newLast) * smoothingOfPeriod + newLast);
            ++j;
            // The next crossing is due about a period later: values worked out beyond it would mostly be lost.
            const auto expected = static_cast<int> (std::clamp<std::int64_t> ((period + 3) & ~3, 4, RunLength));
            length = std::min (expected, numSamples - k - j);
            meansReady = false;
        }
        else
        {
            length = nextLength;
            meansReady = true;
        }
        meanPeriod = means[j - 1];
        frequency = std::max (minimumTrackerHz, rate / meanPeriod);
        k += j;
        final = k;
    }
    chain.tracked (final);

    trackerLowPass = lowPass;
    trackerSlowLowPass = slowLowPass;
    trackerFrequency = frequency;
    trackerCachedFrequency = cachedFrequency;
    trackerCachedCoefficient = cachedCoefficient;
    trackerWasNegative = wasNegative;
    lastPeriod = period;
    periodCounter = periodCount;
    averagePeriod = meanPeriod;
}

} // namespace kolu

#undef KOLU_RUN_ALWAYS_INLINE
