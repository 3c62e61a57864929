#pragma once

// The limiter's envelope four samples at a time, per instruction-set level (SSE2 without fused multiply-adds,
// AVX2 and AVX-512 with them). It holds only while no sample of a four is lifted (the attack compensation) nor
// raises the open span's maximum: then the look-ahead maxima come straight from the closed span's suffix
// maxima, and the one-pole smoother and the moving average are closed forms over the four (powers of the
// smoother's pole, prefix sums of the average's changes), so that the chains from sample to sample take one
// step per four samples.

namespace kolu::EnvelopeInFours
{
/** What the envelope works with: the smoother's coefficient and pole, the average's 1 / (length - 1) and the
    block's threshold. */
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
    span's maximum; returns how many samples it took (a multiple of four). The assumption is checked with the
    envelopes worked out here, which are the ones the samples before would have had; a four that breaks it is
    left untouched for the caller to take one by one. window points at the slot the first sample writes; each
    sample takes the value in the slot after its own out of the average. gains gets
    threshold / max (envelope, threshold) for every sample taken. [audio thread] */
using Function = int (*) (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains,
                          int count, const Steps& steps, State& state) noexcept;

#if defined(__x86_64__)
/** Without fused multiply-adds, for any x86-64 processor (SSE2). */
int runPlain (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains, int count,
              const Steps& steps, State& state) noexcept;

/** With fused multiply-adds; only for processors with AVX2 and FMA, and with AVX-512 F and VL. */
int runAvx2 (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains, int count,
             const Steps& steps, State& state) noexcept;
int runAvx512 (const float* holds, float* span, const float* suffixMaxima, double* window, double* gains, int count,
               const Steps& steps, State& state) noexcept;
#endif
} // namespace kolu::EnvelopeInFours
