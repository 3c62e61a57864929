/*
 * Computes the limiter's envelope four samples at a time with generic vectors. Each four's
 * look-ahead maxima pass through the smoother as prefix sums, the moving average's changes are
 * summed into four envelopes, and each envelope becomes a gain. The loop stops before the first
 * four that holds a lifted sample or raises the span's maximum, so outputs and state cover only
 * the whole fours taken. The three entry points build this one inlined pass for their instruction
 * sets.
 */
#include "limiting/EnvelopeInFours.h"

#include "simd/MultiplyAdd.h"
#include "simd/Vectors.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::EnvelopeInFours
{
namespace
{
using simd::Double4;
using simd::Float4;

// [0, x0, x1, x2] and [0, 0, x0, x1].
[[gnu::always_inline]] inline Double4 shiftedUpByOne (Double4 x) noexcept
{
    return __builtin_shufflevector (Double4{}, x, 0, 4, 5, 6);
}

[[gnu::always_inline]] inline Double4 shiftedUpByTwo (Double4 x) noexcept
{
    return __builtin_shufflevector (Double4{}, x, 0, 1, 4, 5);
}

template <typename V>
[[gnu::always_inline]] inline V maximum (V a, V b) noexcept
{
    return a > b ? a : b;
}

// Fused: the smoother's steps as fused multiply-adds (only where the processor has them). The comparisons with
// the same operands in the same order at every level, so AVX2 and AVX-512 give the same values.
template <bool Fused>
[[gnu::always_inline]] inline int run (const float* holds, float* span, const float* suffixMaxima, double* window,
                                       double* gains, int count, const Steps& steps, State& state) noexcept
{
    const double keepSquared = steps.keep * steps.keep;
    // Lane i holds keep^(i + 1), so the previous smooth value reaches each of the four with its
    // own decay.
    const Double4 keepPowers{ steps.keep, keepSquared, keepSquared * steps.keep, keepSquared * keepSquared };
    const Double4 threshold = Double4{} + steps.threshold;
    const Float4 spanMax = Float4{} + state.spanMax;

    double smooth = state.smooth;
    double envelope = state.envelope;
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const Float4 levels = simd::magnitude (simd::load<Float4> (holds + done));
        const Float4 maxima = maximum (spanMax, simd::load<Float4> (suffixMaxima + position + 1));

        // The smoother: s[i] = alpha m[i] + keep s[i - 1], as prefix sums in two steps and the state's powers.
        Double4 smoothed = steps.alpha * __builtin_convertvector(maxima, Double4);
        smoothed = simd::multiplyAdd<Fused> (steps.keep, shiftedUpByOne (smoothed), smoothed);
        smoothed = simd::multiplyAdd<Fused> (keepSquared, shiftedUpByTwo (smoothed), smoothed);
        // Lane 3 is now a3 + k a2 + k^2 a1 + k^3 a0, with a = alpha m and k = keep; this step adds
        // k^4 times the previous smooth value, and k^(i + 1) times it in lane i.
        smoothed = simd::multiplyAdd<Fused> (keepPowers, Double4{} + smooth, smoothed);

        // The moving average: each sample's change, summed up the four.
        Double4 changes = (smoothed - simd::load<Double4> (window + done + 1)) * steps.averagingScale;
        // After this step and the next, lane i holds the sum of changes 0 to i, so envelopes[i] is
        // the envelope after sample i.
        changes = changes + shiftedUpByOne (changes);
        changes = changes + shiftedUpByTwo (changes);
        const Double4 envelopes = envelope + changes;

        // A level above the threshold and above the envelope before it would be lifted.
        const Double4 before = __builtin_shufflevector (Double4{} + envelope, envelopes, 0, 4, 5, 6);
        const Double4 wideLevels = __builtin_convertvector(levels, Double4);
        // before is [envelope, envelopes0, envelopes1, envelopes2], so each sample is tested
        // against the envelope ahead of its own step.
        const auto lifted = (wideLevels > threshold) & (wideLevels > before);
        const auto raisesSpan = levels > spanMax;
        // On a break, nothing of this four is stored and done stays at the four's start; that four
        // is left to the caller.
        if ((lifted[0] | lifted[1] | lifted[2] | lifted[3] | raisesSpan[0] | raisesSpan[1] | raisesSpan[2] |
             raisesSpan[3]) != 0) [[unlikely]]
            break;

        simd::store (span + position, levels);
        position += 4;
        // Each four reads slots done + 1 to done + 4 before writing slots done to done + 3, so
        // every read sees a value written before that four.
        simd::store (window + done, smoothed);
        const simd::Double2 pairs =
            __builtin_shufflevector (smoothed, smoothed, 0, 1) + __builtin_shufflevector (smoothed, smoothed, 2, 3);
        // The order is (s0 + s2) + (s1 + s3).
        slotOrderSum += pairs[0] + pairs[1];
        smooth = smoothed[3];
        envelope = envelopes[3];
        // The gain is 1 while the envelope is at or below the threshold, otherwise threshold /
        // envelope; for example, threshold 0.5 and envelope 2 give 0.25.
        simd::store (gains + done, threshold / maximum (threshold, envelopes));
    }
    // State is written back after the loop, so it holds the values at the end of the last four
    // taken.
    state.smooth = smooth;
    state.envelope = envelope;
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    // done is always a multiple of four and never exceeds count.
    return done;
}
} // namespace

int runPlain (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains, int count,
              const Steps& steps, State& state) noexcept
{
    return run<false> (holds, span, suffixMaxima, window, gains, count, steps, state);
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] int runAvx2 (const float* holds, float* span, const float* suffixMaxima, double* window,
                                          double* gains, int count, const Steps& steps, State& state) noexcept
{
    // The target attribute lets the inlined pass use AVX2 and FMA instructions, so call this only
    // where the processor has them.
    return run<true> (holds, span, suffixMaxima, window, gains, count, steps, state);
}

[[gnu::target ("avx2,fma,avx512f,avx512vl")]] int runAvx512 (const float* holds, float* span, const float* suffixMaxima,
                                                             double* window, double* gains, int count,
                                                             const Steps& steps, State& state) noexcept
{
    return run<true> (holds, span, suffixMaxima, window, gains, count, steps, state);
}
#endif
} // namespace kolu::EnvelopeInFours
