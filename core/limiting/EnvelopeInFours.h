#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The limiter's envelope four samples at a time, while no sample of a four is lifted (the attack compensation)
// nor raises the open span's maximum: then the look-ahead maxima come straight from the closed span's suffix
// maxima, and the smoother and the moving average are closed forms over the four (powers of the smoother's
// pole, prefix sums of the average's changes), one step of their chains per four samples.

namespace kolu::EnvelopeInFours
{
/** The smoother's coefficient and pole, the average's 1 / (length - 1) and the block's threshold. */
struct Steps
{
    double alpha, keep, averagingScale, threshold;
};

/** The envelope's state carried from sample to sample. */
struct State
{
    double smooth, envelope, slotOrderSum;
    float spanMax;
    int position;
};

/** The envelope of up to count samples, four at a time, as long as none of a four is lifted or raises the open
    span's maximum (checked with the envelopes worked out here); returns how many samples it took, leaving a
    four that breaks it to the caller. window points at the slot the first sample writes; each sample takes the
    value in the slot after its own out of the average. gains gets threshold / max (envelope, threshold) for
    every sample taken. [audio thread] */
using Function = int (*) (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains,
                          int count, const Steps& steps, State& state) noexcept;

#if defined(__x86_64__)
// In each level's intrinsics: GCC's generic vectors took this loop's fused multiply-adds and lane tests apart
// into scalars (measured slower). SSE2 takes each four as two pairs and rounds every product before its sum,
// which rounds the values differently (within the smoother's and the average's rounding), so it stays apart.

// [0, 0, x0, x1]: the second step of the prefix sums over four values (the first is an alignment).
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d shiftedUpByTwo (__m256d x) noexcept
{
    return _mm256_permute2f128_pd (x, x, 0x08);
}

// The moves in which AVX2 and AVX-512 differ: [0, x0, x1, x2], [before3, x0, x1, x2], and whether any of the
// four is lifted (above the threshold and the envelope before it) or raises the open span's maximum; AVX-512's
// alignments and mask registers, AVX2's permutes, blends and comparison signs.
template <bool Avx512>
__m256d shiftedUpByOne (__m256d x) noexcept;
template <bool Avx512>
__m256d shiftedInAfter (__m256d x, __m256d before) noexcept;
template <bool Avx512>
bool anyLiftedOrRaising (__m128 levels, __m256d before, __m256d threshold, __m128 spanMax) noexcept;

template <>
[[gnu::target ("avx2")]] inline __m256d shiftedUpByOne<false> (__m256d x) noexcept
{
    return _mm256_blend_pd (_mm256_permute4x64_pd (x, 0x90), _mm256_setzero_pd(), 0x1);
}

template <>
[[gnu::target ("avx2")]] inline __m256d shiftedInAfter<false> (__m256d x, __m256d before) noexcept
{
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (before, x, 0x21), x, 0x5);
}

template <>
[[gnu::target ("avx2")]] inline bool anyLiftedOrRaising<false> (__m128 levels, __m256d before, __m256d threshold,
                                                                __m128 spanMax) noexcept
{
    const __m256d wideLevels = _mm256_cvtps_pd (levels);
    const __m256d lifted = _mm256_and_pd (_mm256_cmp_pd (wideLevels, threshold, _CMP_GT_OQ),
                                          _mm256_cmp_pd (wideLevels, before, _CMP_GT_OQ));
    return (_mm256_movemask_pd (lifted) | _mm_movemask_ps (_mm_cmp_ps (levels, spanMax, _CMP_GT_OQ))) != 0;
}

template <>
[[gnu::target ("avx2,avx512f,avx512vl")]] inline __m256d shiftedUpByOne<true> (__m256d x) noexcept
{
    return _mm256_castsi256_pd (_mm256_alignr_epi64 (_mm256_castpd_si256 (x), _mm256_setzero_si256(), 3));
}

template <>
[[gnu::target ("avx2,avx512f,avx512vl")]] inline __m256d shiftedInAfter<true> (__m256d x, __m256d before) noexcept
{
    return _mm256_castsi256_pd (_mm256_alignr_epi64 (_mm256_castpd_si256 (x), _mm256_castpd_si256 (before), 3));
}

template <>
[[gnu::target ("avx2,avx512f,avx512vl")]] inline bool
anyLiftedOrRaising<true> (__m128 levels, __m256d before, __m256d threshold, __m128 spanMax) noexcept
{
    const __m256d wideLevels = _mm256_cvtps_pd (levels);
    const __mmask8 lifted = _mm256_mask_cmp_pd_mask (_mm256_cmp_pd_mask (wideLevels, threshold, _CMP_GT_OQ), wideLevels,
                                                     before, _CMP_GT_OQ);
    return (lifted | _mm_cmp_ps_mask (levels, spanMax, _CMP_GT_OQ)) != 0;
}

// The pass with fused multiply-adds; AVX2 and AVX-512 differ only in the moves above, so give the same values.
template <bool Avx512>
[[gnu::target ("avx2,fma")]] inline int runWide (const float* holds, float* span, const float* suffixMaxima,
                                                 double* window, double* gains, int count, const Steps& steps,
                                                 State& state) noexcept
{
    const __m256d alpha = _mm256_set1_pd (steps.alpha);
    const __m256d keep = _mm256_set1_pd (steps.keep);
    const double keepSquared = steps.keep * steps.keep;
    const __m256d keep2 = _mm256_set1_pd (keepSquared);
    const __m256d keepPowers =
        _mm256_setr_pd (steps.keep, keepSquared, keepSquared * steps.keep, keepSquared * keepSquared);
    const __m256d averagingScale = _mm256_set1_pd (steps.averagingScale);
    const __m256d threshold = _mm256_set1_pd (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);

    __m256d smooth = _mm256_set1_pd (state.smooth);
    __m256d envelope = _mm256_set1_pd (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (suffixMaxima + position + 1));

        __m256d smoothed = _mm256_mul_pd (alpha, _mm256_cvtps_pd (maxima));
        smoothed = _mm256_fmadd_pd (keep, shiftedUpByOne<Avx512> (smoothed), smoothed);
        smoothed = _mm256_fmadd_pd (keep2, shiftedUpByTwo (smoothed), smoothed);
        smoothed = _mm256_fmadd_pd (keepPowers, smooth, smoothed);

        __m256d changes = _mm256_mul_pd (_mm256_sub_pd (smoothed, _mm256_loadu_pd (window + done + 1)), averagingScale);
        changes = _mm256_add_pd (changes, shiftedUpByOne<Avx512> (changes));
        changes = _mm256_add_pd (changes, shiftedUpByTwo (changes));
        const __m256d envelopes = _mm256_add_pd (envelope, changes);

        if (anyLiftedOrRaising<Avx512> (levels, shiftedInAfter<Avx512> (envelopes, envelope), threshold, spanMax))
            [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        _mm256_storeu_pd (window + done, smoothed);
        const __m128d pairs = _mm_add_pd (_mm256_castpd256_pd128 (smoothed), _mm256_extractf128_pd (smoothed, 1));
        slotOrderSum += _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        smooth = _mm256_permute4x64_pd (smoothed, 0xff);
        envelope = _mm256_permute4x64_pd (envelopes, 0xff);
        _mm256_storeu_pd (gains + done, _mm256_div_pd (threshold, _mm256_max_pd (threshold, envelopes)));
    }
    state.smooth = _mm256_cvtsd_f64 (smooth);
    state.envelope = _mm256_cvtsd_f64 (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}

[[gnu::target ("avx2,fma,avx512f,avx512vl"), gnu::flatten]] inline int
runAvx512 (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains, int count,
           const Steps& steps, State& state) noexcept
{
    return runWide<true> (holds, span, suffixMaxima, window, gains, count, steps, state);
}

[[gnu::target ("avx2,fma"), gnu::flatten]] inline int runAvx2 (const float* holds, float* span,
                                                               const float* suffixMaxima, double* window, double* gains,
                                                               int count, const Steps& steps, State& state) noexcept
{
    return runWide<false> (holds, span, suffixMaxima, window, gains, count, steps, state);
}

// The same steps on SSE2 alone, each four as two pairs.
inline int runPlain (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains,
                     int count, const Steps& steps, State& state) noexcept
{
    const __m128d alpha = _mm_set1_pd (steps.alpha);
    const __m128d keep = _mm_set1_pd (steps.keep);
    const double keepSquared = steps.keep * steps.keep;
    const __m128d keep2 = _mm_set1_pd (keepSquared);
    const __m128d keepPowersLow = _mm_setr_pd (steps.keep, keepSquared);
    const __m128d keepPowersHigh = _mm_setr_pd (keepSquared * steps.keep, keepSquared * keepSquared);
    const __m128d averagingScale = _mm_set1_pd (steps.averagingScale);
    const __m128d threshold = _mm_set1_pd (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);
    const __m128d zero = _mm_setzero_pd();

    __m128d smooth = _mm_set1_pd (state.smooth);
    __m128d envelope = _mm_set1_pd (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (suffixMaxima + position + 1));

        // Lanes 0 and 1 in low, 2 and 3 in high; shifted up by one: [0, low0] and [low1, high0].
        __m128d low = _mm_mul_pd (alpha, _mm_cvtps_pd (maxima));
        __m128d high = _mm_mul_pd (alpha, _mm_cvtps_pd (_mm_movehl_ps (maxima, maxima)));
        high = _mm_add_pd (_mm_mul_pd (keep, _mm_shuffle_pd (low, high, 1)), high);
        low = _mm_add_pd (_mm_mul_pd (keep, _mm_unpacklo_pd (zero, low)), low);
        high = _mm_add_pd (_mm_mul_pd (keep2, low), high);
        low = _mm_add_pd (_mm_mul_pd (keepPowersLow, smooth), low);
        high = _mm_add_pd (_mm_mul_pd (keepPowersHigh, smooth), high);

        __m128d changesLow = _mm_mul_pd (_mm_sub_pd (low, _mm_loadu_pd (window + done + 1)), averagingScale);
        __m128d changesHigh = _mm_mul_pd (_mm_sub_pd (high, _mm_loadu_pd (window + done + 3)), averagingScale);
        changesHigh = _mm_add_pd (changesHigh, _mm_shuffle_pd (changesLow, changesHigh, 1));
        changesLow = _mm_add_pd (changesLow, _mm_unpacklo_pd (zero, changesLow));
        changesHigh = _mm_add_pd (changesHigh, changesLow);
        const __m128d envelopesLow = _mm_add_pd (envelope, changesLow);
        const __m128d envelopesHigh = _mm_add_pd (envelope, changesHigh);

        const __m128d beforeLow = _mm_unpacklo_pd (envelope, envelopesLow);
        const __m128d beforeHigh = _mm_shuffle_pd (envelopesLow, envelopesHigh, 1);
        const __m128d levelsLow = _mm_cvtps_pd (levels);
        const __m128d levelsHigh = _mm_cvtps_pd (_mm_movehl_ps (levels, levels));
        const __m128d liftedLow = _mm_and_pd (_mm_cmpgt_pd (levelsLow, threshold), _mm_cmpgt_pd (levelsLow, beforeLow));
        const __m128d liftedHigh =
            _mm_and_pd (_mm_cmpgt_pd (levelsHigh, threshold), _mm_cmpgt_pd (levelsHigh, beforeHigh));
        if ((_mm_movemask_pd (_mm_or_pd (liftedLow, liftedHigh)) | _mm_movemask_ps (_mm_cmpgt_ps (levels, spanMax))) !=
            0) [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        _mm_storeu_pd (window + done, low);
        _mm_storeu_pd (window + done + 2, high);
        const __m128d pairs = _mm_add_pd (low, high);
        slotOrderSum += _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        smooth = _mm_unpackhi_pd (high, high);
        envelope = _mm_unpackhi_pd (envelopesHigh, envelopesHigh);
        _mm_storeu_pd (gains + done, _mm_div_pd (threshold, _mm_max_pd (threshold, envelopesLow)));
        _mm_storeu_pd (gains + done + 2, _mm_div_pd (threshold, _mm_max_pd (threshold, envelopesHigh)));
    }
    state.smooth = _mm_cvtsd_f64 (smooth);
    state.envelope = _mm_cvtsd_f64 (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}
#endif
} // namespace kolu::EnvelopeInFours
