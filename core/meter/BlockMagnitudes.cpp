#include "meter/BlockMagnitudes.h"

#include "simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
// Four floats as one of GCC's generic vectors, an SSE register on any x86-64 processor.
typedef float FourFloats __attribute__ ((vector_size (16)));
typedef int FourInts __attribute__ ((vector_size (16)));

inline FourFloats magnitudesAt (const float* samples) noexcept
{
    FourInts bits;
    __builtin_memcpy (&bits, samples, sizeof (bits));
    bits &= 0x7fffffff;
    FourFloats magnitudes;
    __builtin_memcpy (&magnitudes, &bits, sizeof (magnitudes));
    return magnitudes;
}

// Sixteen running maxima side by side instead of one: a single maximum is a chain of comparisons
// that each wait for the last, which made this loop the second largest cost of true-peak metering.
// Written on vector types, because GCC compiles the same loop over an array of sixteen floats one
// float at a time. Each running maximum keeps its value unless a sample is larger, as std::max
// does, and the largest value does not depend on the order of the comparisons, so the result is the
// same.
float largestPortable (const float* samples, int numSamples) noexcept
{
    constexpr int lanes = 16;
    FourFloats partial[4] = {};
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        for (int v = 0; v < 4; ++v)
        {
            const FourFloats magnitudes = magnitudesAt (samples + i + 4 * v);
            partial[v] = partial[v] < magnitudes ? magnitudes : partial[v];
        }

    float peak = 0.0f;
    for (int lane = 0; lane < lanes; ++lane)
        peak = std::max (peak, partial[lane / 4][lane % 4]);
    for (; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

// Side by side running minima as in largestPortable, for the same reason and with the same result.
float smallestUpToOnePortable (const float* samples, int numSamples) noexcept
{
    constexpr int lanes = 16;
    const FourFloats one = { 1.0f, 1.0f, 1.0f, 1.0f };
    FourFloats partial[4] = { one, one, one, one };
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        for (int v = 0; v < 4; ++v)
        {
            const FourFloats magnitudes = magnitudesAt (samples + i + 4 * v);
            partial[v] = magnitudes < partial[v] ? magnitudes : partial[v];
        }

    float smallest = 1.0f;
    for (int lane = 0; lane < lanes; ++lane)
        smallest = std::min (smallest, partial[lane / 4][lane % 4]);
    for (; i < numSamples; ++i)
        smallest = std::min (smallest, std::abs (samples[i]));
    return smallest;
}

// Four samples at a time without branches: the test that fails for an infinity or a NaN (a
// magnitude no larger than the largest float) runs on vectors.
void replaceNonFiniteWithZeroPortable (float* samples, int numSamples) noexcept
{
    const FourFloats largestFinite = FourFloats{} + std::numeric_limits<float>::max();
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        FourFloats values;
        __builtin_memcpy (&values, samples + i, sizeof (values));
        values = magnitudesAt (samples + i) <= largestFinite ? values : FourFloats{};
        __builtin_memcpy (samples + i, &values, sizeof (values));
    }
    for (; i < numSamples; ++i)
        if (!std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

#if defined(__x86_64__)
// The portable passes eight samples to a vector. maxps and minps hand back their second operand
// when the first is not larger (smaller) or either is a NaN, so a running value kept there changes
// exactly when the ternaries of the portable passes change theirs; thirty-two running values
// instead of sixteen reach the same maximum (minimum), which does not depend on the order of the
// comparisons.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 magnitudesOfEight (const float* samples) noexcept
{
    return _mm256_and_ps (_mm256_loadu_ps (samples), _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
}

[[gnu::target ("avx2")]] float largestAvx2 (const float* samples, int numSamples) noexcept
{
    constexpr int lanes = 32;
    __m256 partial[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        for (int v = 0; v < 4; ++v)
            partial[v] = _mm256_max_ps (magnitudesOfEight (samples + i + 8 * v), partial[v]);

    const __m256 eight = _mm256_max_ps (_mm256_max_ps (partial[0], partial[1]), _mm256_max_ps (partial[2], partial[3]));
    const __m128 four = _mm_max_ps (_mm256_castps256_ps128 (eight), _mm256_extractf128_ps (eight, 1));
    alignas (16) float lane[4];
    _mm_store_ps (lane, four);
    float peak = std::max (std::max (lane[0], lane[1]), std::max (lane[2], lane[3]));
    for (; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

[[gnu::target ("avx2")]] float smallestUpToOneAvx2 (const float* samples, int numSamples) noexcept
{
    constexpr int lanes = 32;
    const __m256 one = _mm256_set1_ps (1.0f);
    __m256 partial[4] = { one, one, one, one };
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        for (int v = 0; v < 4; ++v)
            partial[v] = _mm256_min_ps (magnitudesOfEight (samples + i + 8 * v), partial[v]);

    const __m256 eight = _mm256_min_ps (_mm256_min_ps (partial[0], partial[1]), _mm256_min_ps (partial[2], partial[3]));
    const __m128 four = _mm_min_ps (_mm256_castps256_ps128 (eight), _mm256_extractf128_ps (eight, 1));
    alignas (16) float lane[4];
    _mm_store_ps (lane, four);
    float smallest = std::min (std::min (lane[0], lane[1]), std::min (lane[2], lane[3]));
    for (; i < numSamples; ++i)
        smallest = std::min (smallest, std::abs (samples[i]));
    return smallest;
}

[[gnu::target ("avx2")]] void replaceNonFiniteWithZeroAvx2 (float* samples, int numSamples) noexcept
{
    const __m256 largestFinite = _mm256_set1_ps (std::numeric_limits<float>::max());
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        // The ordered comparison fails for a NaN as the portable one does.
        const __m256 finite = _mm256_cmp_ps (magnitudesOfEight (samples + i), largestFinite, _CMP_LE_OQ);
        _mm256_storeu_ps (samples + i, _mm256_and_ps (_mm256_loadu_ps (samples + i), finite));
    }
    for (; i < numSamples; ++i)
        if (!std::isfinite (samples[i]))
            samples[i] = 0.0f;
}
#endif
} // namespace

namespace BlockMagnitudes
{
const Passes portable{ largestPortable, smallestUpToOnePortable, replaceNonFiniteWithZeroPortable };

#if defined(__x86_64__)
const Passes avx2{ largestAvx2, smallestUpToOneAvx2, replaceNonFiniteWithZeroAvx2 };
#else
const Passes avx2{ nullptr, nullptr, nullptr };
#endif

const Passes& fastest() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return avx2;
#endif
    return portable;
}
} // namespace BlockMagnitudes

} // namespace kolu
