#pragma once

namespace kolu
{

/** The one-pole coefficients of the period tracker's band for a run of samples at once. The band's
    frequency at a sample is firstFrequency at the first and max (lowestFrequency, sampleRate / mean)
    after that, mean being the mean period of the sample before (frequencyAt); the coefficient is
    (float) std::exp (-2 pi frequency / sampleRate), formed in double precision (exactly).
    coefficients[j] is written for j below count, and meanPeriods[j] read for j below count - 1.

    The exponential is a polynomial over several frequencies side by side, far more precise than a
    float; rounded to single precision it is the library's result, except where the exact value lies
    within the approximation's error of a point halfway between two floats, where the library
    function itself is called. So every variant gives the library's coefficients, bit for bit.
    [any thread] */
namespace OnePoleCoefficients
{
using Function = void (*) (float firstFrequency, const float* meanPeriods, float* coefficients, int count,
                           float sampleRate, float lowestFrequency) noexcept;

/** Plain multiply and add, for any x86-64 (SSE2) or other processor. */
void portable (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
               float lowestFrequency) noexcept;

/** The avx512 variant's table-driven exponential on SSE2 alone, two lanes at a time, every product rounded,
    with a larger table and a shorter series; for any x86-64 processor (onSse2, OnePoleCoefficientsSse2.h).
    Null where it is not built (not x86-64). */
extern const Function sse2;

/** The avx512 variant's table-driven exponential on 256-bit vectors with AVX2's permutes and blends
    (onAvx2, OnePoleCoefficientsWide.h); only for processors with AVX2 and FMA. Null where it is not built
    (not x86-64). */
extern const Function avx2Fma;

/** A table-driven exponential on 256-bit vectors with AVX-512's permutes, masks, tests and reduce;
    only for processors with AVX-512 F, VL and DQ, AVX2 and FMA (onAvx512, OnePoleCoefficientsWide.h). Null
    where it is not built (not x86-64). */
extern const Function avx512;

/** The fastest variant the active instruction-set level runs: avx512, else avx2Fma, else sse2 (x86-64), else
    portable. [any thread] */
Function fastest() noexcept;

/** The band's frequency at sample index of the run, as described above. */
float frequencyAt (int index, float firstFrequency, const float* meanPeriods, float sampleRate,
                   float lowestFrequency) noexcept;

/** One coefficient straight from the library's exponential, the reference of the variants above. */
float exactly (float frequency, float sampleRate) noexcept;
} // namespace OnePoleCoefficients

} // namespace kolu
