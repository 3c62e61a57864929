/*
 * Chooses the coefficient pass. The portable variant runs the shared pass with no wide
 * instructions. fromTheLibrary forms each coefficient with std::exp in double and is the vector
 * variants' fallback. fastest picks among the portable, AVX2 and AVX-512 variants for the active
 * level.
 */
#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsPass.h"

#include "simd/LevelChoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolu::OnePoleCoefficients
{
void portable (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
               float lowestFrequency) noexcept
{
    onAnyProcessor (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

void fromTheLibrary (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
                     float lowestFrequency) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // Sample 0 takes firstFrequency; sample i takes the rate over the mean period of sample i
        // - 1, never below lowestFrequency.
        const float frequency = i == 0 ? firstFrequency : std::max (lowestFrequency, sampleRate / meanPeriods[i - 1]);
        coefficients[i] =
            static_cast<float> (std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / sampleRate));
    }
}

#if defined(__x86_64__)
const Function avx2Fma = &onAvx2;
const Function avx512 = &onAvx512;
#else
const Function avx2Fma = nullptr;
const Function avx512 = nullptr;
#endif

Function fastest() noexcept { return simd::fastestOf<Function> (portable, avx2Fma, avx512); }
} // namespace kolu::OnePoleCoefficients
