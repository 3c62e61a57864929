#include "limiting/OnePoleCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kolu
{

namespace
{
typedef double TwoDoubles __attribute__ ((vector_size (16)));
typedef double FourDoubles __attribute__ ((vector_size (32)));
typedef float TwoFloats __attribute__ ((vector_size (8)));
typedef float FourFloats __attribute__ ((vector_size (16)));

/** exp (x) for x in [-87, 0] within a few units in the last place of a double. (Vectors pass by
    reference: by value their ABI would depend on the instruction set.) */
template <typename Vector>
[[gnu::always_inline]] inline void exponential (const Vector& x, Vector& result) noexcept
{
    using Integers = decltype (x < x); // 64-bit lanes, as many as x has
    // x = k ln 2 + r with k whole and |r| <= ln 2 / 2: adding and removing 1.5 * 2^52 rounds x / ln 2
    // to the nearest whole number, which the low bits of the sum then hold. k ln 2 is exact with the
    // split constant, so r carries no error beyond that of x.
    constexpr double roundingShift = 6755399441055744.0;
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const Vector shifted = x * std::numbers::log2e + roundingShift;
    const Vector k = shifted - roundingShift;
    const Vector r = (x - k * ln2High) - k * ln2Low;

    // Taylor series to degree 12: the remainder is below 2e-16 of the result.
    constexpr double inverseFactorials[] = {
        1.0,          1.0,           1.0 / 2.0,      1.0 / 6.0,       1.0 / 24.0,       1.0 / 120.0,      1.0 / 720.0,
        1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0
    };
    Vector series = r * inverseFactorials[12] + inverseFactorials[11];
    for (int n = 10; n >= 0; --n)
        series = series * r + inverseFactorials[n];

    // 2^k from k's bits in the sum: the exponent field of 1.0 plus k.
    const Integers whole = (Integers) shifted - (Integers) (Vector{} + roundingShift);
    const Integers powerBits = (whole + 1023) << 52;
    result = series * (Vector) powerBits;
}

/** The coefficients of lanes frequencies at once; false where one of them needs the library's
    exponential (see computeBatch). */
template <typename Vector, typename Floats>
[[gnu::always_inline]] inline bool computeLanes (const float* frequencies, float* coefficients,
                                                 double minusTwoPiOverRate) noexcept
{
    using Integers = decltype (Vector{} < Vector{});
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (double));

    Floats single;
    __builtin_memcpy (&single, frequencies, sizeof (single));
    // A multiplication instead of the division: within a few units in the last place of the exponent.
    const Vector exponent = __builtin_convertvector(single, Vector) * minusTwoPiOverRate;
    Vector value;
    exponential (exponent, value);
    const Floats rounded = __builtin_convertvector(value, Floats);
    __builtin_memcpy (coefficients, &rounded, sizeof (rounded));

    // Rounded to single precision this is the library's result unless the value lies within the
    // approximations' error (a few units in the last place of a double) of a point halfway between
    // two floats. For a double in the range of normal floats, the 29 mantissa bits that single
    // precision drops say how far it lies from such a point: halfway is 2^28. Outside (-87, 0]
    // (never for the tracker's frequencies) the value may not be a normal float.
    constexpr std::int64_t halfway = std::int64_t{ 1 } << 28;
    constexpr std::int64_t nearHalfway = 1024;
    const Integers distance = ((Integers) value & ((halfway << 1) - 1)) - halfway;
    const Integers doubtful =
        (distance < nearHalfway && distance > -nearHalfway) || !(exponent > -87.0) || !(exponent <= 0.0);
    std::int64_t any = 0;
    for (int i = 0; i < lanes; ++i)
        any |= doubtful[i];
    return any == 0;
}

// Written once and compiled twice: inlined into the portable variant, and into one built for AVX2
// and FMA (a function may inline callees built for a subset of its own instruction set). GCC's
// generic vectors, no instruction-set intrinsics, so the code builds for any target.
template <typename Vector, typename Floats>
[[gnu::always_inline]] inline void computeBatch (const float* frequencies, float* coefficients, int count,
                                                 float sampleRate) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (double));
    const double minusTwoPiOverRate = -2.0 * std::numbers::pi / static_cast<double> (sampleRate);
    const auto exactly = [sampleRate, frequencies, coefficients] (int first, int valid) noexcept
    {
        for (int i = first; i < first + valid; ++i)
            coefficients[i] = OnePoleCoefficients::exactly (frequencies[i], sampleRate);
    };

    int first = 0;
    for (; first + lanes <= count; first += lanes)
        if (!computeLanes<Vector, Floats> (frequencies + first, coefficients + first, minusTwoPiOverRate)) [[unlikely]]
            exactly (first, lanes);

    // The last few through a full vector whose surplus lanes repeat the last frequency.
    if (const int valid = count - first; valid > 0)
    {
        float lane[lanes], coefficient[lanes];
        for (int i = 0; i < lanes; ++i)
            lane[i] = frequencies[first + std::min (i, valid - 1)];
        if (computeLanes<Vector, Floats> (lane, coefficient, minusTwoPiOverRate))
            std::copy (coefficient, coefficient + valid, coefficients + first);
        else
            exactly (first, valid);
    }
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void avx2FmaCoefficients (const float* frequencies, float* coefficients, int count,
                                                       float sampleRate) noexcept
{
    computeBatch<FourDoubles, FourFloats> (frequencies, coefficients, count, sampleRate);
}
#endif
} // namespace

namespace OnePoleCoefficients
{
void portable (const float* frequencies, float* coefficients, int count, float sampleRate) noexcept
{
    computeBatch<TwoDoubles, TwoFloats> (frequencies, coefficients, count, sampleRate);
}

#if defined(__x86_64__)
const Function avx2Fma = &avx2FmaCoefficients;
#else
const Function avx2Fma = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    static const bool hasAvx2Fma =
        (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));
    if (hasAvx2Fma)
        return avx2Fma;
#endif
    return portable;
}

float exactly (float frequency, float sampleRate) noexcept
{
    return static_cast<float> (std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / sampleRate));
}
} // namespace OnePoleCoefficients

} // namespace kolu
