#pragma once

namespace kolu
{

/** One stretch of a full delay line's ring: each slot hands out its sample and takes the next input
    sample, ring[k] = input[k] and output[k] = ring[k] as it was. The output may run at or behind
    the input in the same buffer (output <= input); the ring is a buffer of its own. Single to double
    precision and back is exact, so every variant gives the same samples. [audio thread] */
namespace DelayRingPass
{
using Function = void (*) (double* ring, const float* input, float* output, int count) noexcept;

/** Two samples to a conversion, for any processor. */
void portable (double* ring, const float* input, float* output, int count) noexcept;

/** Four samples to a conversion; only for processors with AVX2. Null where it is not built (not x86-64). */
extern const Function avx2;

/** The fastest variant the active instruction-set level runs: avx2 from simd::Level::avx2 up, else portable. [any
 * thread] */
Function fastest() noexcept;
} // namespace DelayRingPass

} // namespace kolu
