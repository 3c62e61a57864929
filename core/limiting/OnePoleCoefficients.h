#pragma once

namespace kolu
{

/** The one-pole coefficients of the period tracker's band for a run of samples at once. The band's frequency at a
    sample is firstFrequency at the first and max (lowestFrequency, sampleRate / mean) after that, mean being the mean
    period of the sample before; the coefficient is (float) std::exp (-2 pi frequency / sampleRate), formed in double
    precision (exactly). coefficients[j] is written for j below count, and meanPeriods[j] read for j below count - 1.

    The exponential is a table and a short series, four frequencies at once (OnePoleCoefficientsPass.h), far more
    precise than a float: rounded, it is the library's float, except within its error of halfway between two floats,
    where the library itself is called. So every variant gives the library's coefficients, bit for bit. [any thread] */
namespace OnePoleCoefficients
{
using Function = void (*) (float firstFrequency, const float* meanPeriods, float* coefficients, int count,
                           float sampleRate, float lowestFrequency) noexcept;

/** Every product rounded, for any processor (the x86-64 baseline's). */
void portable (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
               float lowestFrequency) noexcept;

/** With AVX2's permutes and FMA; null where it is not built (not x86-64). */
extern const Function avx2Fma;

/** With AVX-512's permutes and masks (F, VL and DQ) and FMA; null where it is not built (not x86-64). */
extern const Function avx512;

/** The fastest variant the active instruction-set level runs. [any thread] */
Function fastest() noexcept;
} // namespace OnePoleCoefficients

} // namespace kolu
