#pragma once

#if defined(__x86_64__)

#include "limiting/ReleaseLengths.h"

#include <cstdint>
#include <immintrin.h>

namespace kolu::ReleaseLengths
{
/** The release lengths of four samples, the same operations as lengthOf four lanes at once, as whole
    doubles. max and min pick their second operand where the first is not a number, as std::max (1.0,
    length) and std::min do in lengthOf. Shared by the vector passes that work out the lengths, so that
    they give the same lengths. [audio thread] */
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d
wholeLengthsOfFour (const std::int32_t* scales, const float* periods, float reactivity) noexcept
{
    const __m256d scale = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (scales)));
    const __m256d periodTimesReactivity =
        _mm256_cvtps_pd (_mm_mul_ps (_mm_set1_ps (reactivity), _mm_loadu_ps (periods)));
    const __m256d clamped =
        _mm256_min_pd (_mm256_max_pd (_mm256_mul_pd (scale, periodTimesReactivity), _mm256_set1_pd (1.0)),
                       _mm256_set1_pd (longestSamples));
    return _mm256_round_pd (clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

/** Whole doubles below 2^51 as 64-bit integers: offset by 1.5 * 2^52, their low bits hold them. */
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256i wholeAsIntegers (__m256d whole) noexcept
{
    const __m256d shift = _mm256_set1_pd (6755399441055744.0);
    return _mm256_sub_epi64 (_mm256_castpd_si256 (_mm256_add_pd (whole, shift)), _mm256_castpd_si256 (shift));
}
} // namespace kolu::ReleaseLengths

#endif
