#include "limiting/ReleaseLengths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
#if defined(__x86_64__)
[[gnu::target ("avx2")]] void lengthsAvx2 (const std::int32_t* scales, const float* periods, std::int64_t* lengths,
                                           int count, float reactivity) noexcept
{
    // The same operations as lengthOf, four lanes at once. max and min pick their second operand
    // where the first is not a number, as std::max (1.0, length) and std::min do here. The clamped
    // lengths lie below 2^51, so truncated to whole doubles and offset by 1.5 * 2^52 their low bits
    // hold them as 64-bit integers.
    const __m128 reactivities = _mm_set1_ps (reactivity);
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d longest = _mm256_set1_pd (ReleaseLengths::longestSamples);
    const __m256d shift = _mm256_set1_pd (6755399441055744.0);
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d scale = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (scales + k)));
        const __m256d periodTimesReactivity = _mm256_cvtps_pd (_mm_mul_ps (reactivities, _mm_loadu_ps (periods + k)));
        const __m256d length =
            _mm256_min_pd (_mm256_max_pd (_mm256_mul_pd (scale, periodTimesReactivity), one), longest);
        const __m256d whole = _mm256_round_pd (length, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256i bits =
            _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (whole, shift)), _mm256_castpd_si256 (shift));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (lengths + k), bits);
    }
    for (; k < count; ++k)
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
}
#endif
} // namespace

namespace ReleaseLengths
{
void portable (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
               float reactivity) noexcept
{
    for (int k = 0; k < count; ++k)
        lengths[k] = lengthOf (scales[k], periods[k], reactivity);
}

#if defined(__x86_64__)
const Function avx2 = &lengthsAvx2;
#else
const Function avx2 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2"));
    if (hasAvx2)
        return avx2;
#endif
    return portable;
}
} // namespace ReleaseLengths

} // namespace kolu
