#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The limiter's envelope four samples at a time, while no sample of a four is lifted (the attack compensation)
// nor raises the open span's maximum: then the look-ahead maxima come straight from the closed span's suffix
// maxima, and the smoother and the moving average are closed forms over the four (powers of the smoother's
// pole, prefix sums of the average's changes), one step of their chains per four samples.

// The fours pass by value between functions always inlined into the entry points built for their instruction set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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

#if defined(__x86_64__)
// The pass (run) is written once over a level's fours of doubles and its moves, in intrinsics: GCC's generic
// vectors took its fused multiply-adds and lane tests apart into scalars (measured slower). The fours are structs,
// which clang lets the loop, built for no instruction set until an entry point takes it in, pass to the moves.

// SSE2: each four as two pairs, lanes 0 and 1 in low, 2 and 3 in high. Every product is rounded before its sum,
// which rounds the values differently from the fused levels (within the smoother's and the average's rounding).
struct Sse2
{
    struct Four
    {
        __m128d low, high;
        friend Four operator+ (Four a, Four b) noexcept { return { a.low + b.low, a.high + b.high }; }
        friend Four operator- (Four a, Four b) noexcept { return { a.low - b.low, a.high - b.high }; }
        friend Four operator* (Four a, Four b) noexcept { return { a.low * b.low, a.high * b.high }; }
        friend Four operator/ (Four a, Four b) noexcept { return { a.low / b.low, a.high / b.high }; }
    };
    static Four lanes (double a, double b, double c, double d) noexcept { return { __m128d{ a, b }, __m128d{ c, d } }; }
    static Four load (const double* from) noexcept { return { _mm_loadu_pd (from), _mm_loadu_pd (from + 2) }; }
    static void store (double* to, Four x) noexcept
    {
        _mm_storeu_pd (to, x.low);
        _mm_storeu_pd (to + 2, x.high);
    }
    static Four widened (__m128 x) noexcept { return { _mm_cvtps_pd (x), _mm_cvtps_pd (_mm_movehl_ps (x, x)) }; }
    static Four max (Four a, Four b) noexcept { return { _mm_max_pd (a.low, b.low), _mm_max_pd (a.high, b.high) }; }
    static Four multiplyAdd (Four a, Four b, Four c) noexcept { return a * b + c; }
    // [0, x0, x1, x2] and [before3, x0, x1, x2].
    static Four shiftedUpByOne (Four x) noexcept
    {
        return { _mm_unpacklo_pd (_mm_setzero_pd(), x.low), _mm_shuffle_pd (x.low, x.high, 1) };
    }
    static Four shiftedInAfter (Four x, Four before) noexcept
    {
        return { _mm_shuffle_pd (before.high, x.low, 1), _mm_shuffle_pd (x.low, x.high, 1) };
    }
    // x plus [0, 0, x0, x1] (times scale): the second step of the prefix sums over four values.
    static Four plusShiftedUpByTwo (Four x, Four scale) noexcept { return { x.low, scale.low * x.low + x.high }; }
    static Four plusShiftedUpByTwo (Four x) noexcept { return { x.low, x.high + x.low }; }
    static Four lastLane (Four x) noexcept
    {
        return { _mm_unpackhi_pd (x.high, x.high), _mm_unpackhi_pd (x.high, x.high) };
    }
    static double firstLane (Four x) noexcept { return _mm_cvtsd_f64 (x.low); }
    // (x0 + x2) + (x1 + x3).
    static double sumOfLanes (Four x) noexcept { return sumOfPair (x.low + x.high); }
    static double sumOfPair (__m128d pair) noexcept
    {
        return _mm_cvtsd_f64 (_mm_add_sd (pair, _mm_unpackhi_pd (pair, pair)));
    }
    // Whether any of the four is lifted (above the threshold and the envelope before it) or raises the span's maximum.
    static bool anyLiftedOrRaising (__m128 levels, Four before, Four threshold, __m128 spanMax) noexcept
    {
        const Four wide = widened (levels);
        const __m128d liftedLow =
            _mm_and_pd (_mm_cmpgt_pd (wide.low, threshold.low), _mm_cmpgt_pd (wide.low, before.low));
        const __m128d liftedHigh =
            _mm_and_pd (_mm_cmpgt_pd (wide.high, threshold.high), _mm_cmpgt_pd (wide.high, before.high));
        return (_mm_movemask_pd (_mm_or_pd (liftedLow, liftedHigh)) |
                _mm_movemask_ps (_mm_cmpgt_ps (levels, spanMax))) != 0;
    }
};

// AVX2 and AVX-512: one vector, with fused multiply-adds; they differ only in a move, so give the same values.
#define KOLU_ENVELOPE_AVX2 gnu::target ("avx2,fma")
struct Avx2
{
    struct Four
    {
        __m256d v;
        friend Four operator+ (Four a, Four b) noexcept { return { a.v + b.v }; }
        friend Four operator- (Four a, Four b) noexcept { return { a.v - b.v }; }
        friend Four operator* (Four a, Four b) noexcept { return { a.v * b.v }; }
        friend Four operator/ (Four a, Four b) noexcept { return { a.v / b.v }; }
    };
    static Four lanes (double a, double b, double c, double d) noexcept { return { __m256d{ a, b, c, d } }; }
    [[KOLU_ENVELOPE_AVX2]] static Four load (const double* from) noexcept { return { _mm256_loadu_pd (from) }; }
    [[KOLU_ENVELOPE_AVX2]] static void store (double* to, Four x) noexcept { _mm256_storeu_pd (to, x.v); }
    [[KOLU_ENVELOPE_AVX2]] static Four widened (__m128 x) noexcept { return { _mm256_cvtps_pd (x) }; }
    [[KOLU_ENVELOPE_AVX2]] static Four max (Four a, Four b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }
    [[KOLU_ENVELOPE_AVX2]] static Four multiplyAdd (Four a, Four b, Four c) noexcept
    {
        return { _mm256_fmadd_pd (a.v, b.v, c.v) };
    }
    [[KOLU_ENVELOPE_AVX2]] static Four shiftedUpByOne (Four x) noexcept
    {
        return { _mm256_blend_pd (_mm256_permute4x64_pd (x.v, 0x90), _mm256_setzero_pd(), 0x1) };
    }
    [[KOLU_ENVELOPE_AVX2]] static Four shiftedInAfter (Four x, Four before) noexcept
    {
        return { _mm256_shuffle_pd (_mm256_permute2f128_pd (before.v, x.v, 0x21), x.v, 0x5) };
    }
    [[KOLU_ENVELOPE_AVX2]] static Four plusShiftedUpByTwo (Four x, Four scale) noexcept
    {
        return { _mm256_fmadd_pd (scale.v, _mm256_permute2f128_pd (x.v, x.v, 0x08), x.v) };
    }
    [[KOLU_ENVELOPE_AVX2]] static Four plusShiftedUpByTwo (Four x) noexcept
    {
        return { x.v + _mm256_permute2f128_pd (x.v, x.v, 0x08) };
    }
    [[KOLU_ENVELOPE_AVX2]] static Four lastLane (Four x) noexcept { return { _mm256_permute4x64_pd (x.v, 0xff) }; }
    [[KOLU_ENVELOPE_AVX2]] static double firstLane (Four x) noexcept { return _mm256_cvtsd_f64 (x.v); }
    [[KOLU_ENVELOPE_AVX2]] static double sumOfLanes (Four x) noexcept
    {
        return Sse2::sumOfPair (_mm256_castpd256_pd128 (x.v) + _mm256_extractf128_pd (x.v, 1));
    }
    [[KOLU_ENVELOPE_AVX2]] static bool anyLiftedOrRaising (__m128 levels, Four before, Four threshold,
                                                           __m128 spanMax) noexcept
    {
        const __m256d wide = _mm256_cvtps_pd (levels);
        const __m256d lifted =
            _mm256_and_pd (_mm256_cmp_pd (wide, threshold.v, _CMP_GT_OQ), _mm256_cmp_pd (wide, before.v, _CMP_GT_OQ));
        return (_mm256_movemask_pd (lifted) | _mm_movemask_ps (_mm_cmp_ps (levels, spanMax, _CMP_GT_OQ))) != 0;
    }
};
#undef KOLU_ENVELOPE_AVX2

// AVX-512 tests the four in mask registers instead of AVX2's comparison signs; its alignments in place of AVX2's
// permutes and blends measured no faster.
struct Avx512 : Avx2
{
    [[gnu::target ("avx2,fma,avx512f,avx512vl")]] static bool
    anyLiftedOrRaising (__m128 levels, Four before, Four threshold, __m128 spanMax) noexcept
    {
        const __m256d wide = _mm256_cvtps_pd (levels);
        const __mmask8 lifted =
            _mm256_mask_cmp_pd_mask (_mm256_cmp_pd_mask (wide, threshold.v, _CMP_GT_OQ), wide, before.v, _CMP_GT_OQ);
        return (lifted | _mm_cmp_ps_mask (levels, spanMax, _CMP_GT_OQ)) != 0;
    }
};

/** The envelope of up to count samples, four at a time, as long as none of a four is lifted or raises the open
    span's maximum (checked with the envelopes worked out here); returns how many samples it took, leaving a
    four that breaks it to the caller. window points at the slot the first sample writes; each sample takes the
    value in the slot after its own out of the average. gains gets threshold / max (envelope, threshold) for
    every sample taken. Taken in by an entry point built for the level that flattens it. [audio thread] */
template <typename Level>
[[gnu::always_inline]] inline int run (const float* holds, float* span, const float* suffixMaxima, double* window,
                                       double* gains, int count, const Steps& steps, State& state) noexcept
{
    using Four = typename Level::Four;
    const auto splat = [] (double x) noexcept { return Level::lanes (x, x, x, x); };
    const double keepSquared = steps.keep * steps.keep;
    const Four alpha = splat (steps.alpha), keep = splat (steps.keep), keep2 = splat (keepSquared);
    const Four keepPowers = Level::lanes (steps.keep, keepSquared, keepSquared * steps.keep, keepSquared * keepSquared);
    const Four averagingScale = splat (steps.averagingScale), threshold = splat (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);

    Four smooth = splat (state.smooth), envelope = splat (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (suffixMaxima + position + 1));

        Four smoothed = alpha * Level::widened (maxima);
        smoothed = Level::multiplyAdd (keep, Level::shiftedUpByOne (smoothed), smoothed);
        smoothed = Level::plusShiftedUpByTwo (smoothed, keep2);
        smoothed = Level::multiplyAdd (keepPowers, smooth, smoothed);

        Four changes = (smoothed - Level::load (window + done + 1)) * averagingScale;
        changes = changes + Level::shiftedUpByOne (changes);
        changes = Level::plusShiftedUpByTwo (changes);
        const Four envelopes = envelope + changes;

        if (Level::anyLiftedOrRaising (levels, Level::shiftedInAfter (envelopes, envelope), threshold, spanMax))
            [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        Level::store (window + done, smoothed);
        slotOrderSum += Level::sumOfLanes (smoothed);
        smooth = Level::lastLane (smoothed);
        envelope = Level::lastLane (envelopes);
        Level::store (gains + done, threshold / Level::max (threshold, envelopes));
    }
    state.smooth = Level::firstLane (smooth);
    state.envelope = Level::firstLane (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}
#endif
} // namespace kolu::EnvelopeInFours

#pragma GCC diagnostic pop
