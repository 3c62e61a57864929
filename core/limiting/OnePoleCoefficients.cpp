#include "limiting/OnePoleCoefficients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

    // exp (x) = 2^(k / 2) exp (r) with k whole and |r| <= ln 2 / 4: adding and removing 1.5 * 2^52
    // rounds 2 x / ln 2 to the nearest whole number, which the low bits of the sum then hold.
    // k ln 2 / 2 is exact with the split constant, so r carries no error beyond that of x.
    constexpr double roundingShift = 6755399441055744.0;
    constexpr double twoOverLn2 = 2.0 * std::numbers::log2e;
    constexpr double ln2High = 6.93147180369123816490e-01 / 2.0;
    constexpr double ln2Low = 1.90821492927058770002e-10 / 2.0;
    const Vector shifted = x * twoOverLn2 + roundingShift;
    const Vector k = shifted - roundingShift;
    const Vector r = (x - k * ln2High) - k * ln2Low;

    // Taylor series to degree 10, evaluated as a shallow tree: the remainder is below 1e-15, far
    // inside the margin of the rounding check that follows.
    const Vector r2 = r * r;
    const Vector r4 = r2 * r2;
    const Vector r8 = r4 * r4;
    const Vector terms01 = 1.0 + r;
    const Vector terms23 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const Vector terms45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const Vector terms67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const Vector terms89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const Vector series =
        (terms01 + r2 * terms23) + r4 * (terms45 + r2 * terms67) + r8 * (terms89 + r2 * (1.0 / 3628800.0));

    // 2^(k / 2) = 2^((k - odd) / 2) (odd ? sqrt 2 : 1), the power of two from its exponent field.
    const Integers whole = (Integers) shifted - (Integers) (Vector{} + roundingShift);
    const Integers odd = whole & 1;
    const Integers powerBits = ((whole - odd) << 51) + (std::int64_t{ 1023 } << 52);
    const Vector halfStep = odd != 0 ? Vector{} + std::numbers::sqrt2 : Vector{} + 1.0;
    result = series * halfStep * (Vector) powerBits;
}

/** The coefficients of lanes frequencies at once; doubtful is set in each lane that needs the
    library's exponential (see below). */
template <typename Vector, typename Floats, typename Integers>
[[gnu::always_inline]] inline void computeLanes (const float* frequencies, float* coefficients,
                                                 double minusTwoPiOverRate, Integers& doubtful) noexcept
{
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
    doubtful = (distance < nearHalfway && distance > -nearHalfway) || !(exponent > -87.0 && exponent <= 0.0);
}

// Written once and compiled twice: inlined into the portable variant, and into one built for AVX2
// and FMA (a function may inline callees built for a subset of its own instruction set). GCC's
// generic vectors, no instruction-set intrinsics, so the code builds for any target.
template <typename Vector, typename Floats>
[[gnu::always_inline]] inline void computeBatch (const float* frequencies, float* coefficients, int count,
                                                 float sampleRate) noexcept
{
    using Integers = decltype (Vector{} < Vector{});
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (double));
    const double minusTwoPiOverRate = -2.0 * std::numbers::pi / static_cast<double> (sampleRate);

    // Whether any lane of the batch needs the library is asked once, at the end: it hardly ever does.
    Integers anyDoubtful{}, doubtful;
    int first = 0;
    for (; first + lanes <= count; first += lanes)
    {
        computeLanes<Vector, Floats> (frequencies + first, coefficients + first, minusTwoPiOverRate, doubtful);
        anyDoubtful |= doubtful;
    }

    // The last few through a full vector whose surplus lanes repeat the last frequency.
    if (const int valid = count - first; valid > 0)
    {
        float lane[lanes], coefficient[lanes];
        for (int i = 0; i < lanes; ++i)
            lane[i] = frequencies[first + std::min (i, valid - 1)];
        computeLanes<Vector, Floats> (lane, coefficient, minusTwoPiOverRate, doubtful);
        anyDoubtful |= doubtful;
        std::copy (coefficient, coefficient + valid, coefficients + first);
    }

    std::int64_t any = 0;
    for (int i = 0; i < lanes; ++i)
        any |= anyDoubtful[i];
    if (any != 0) [[unlikely]]
        for (int i = 0; i < count; ++i)
            coefficients[i] = OnePoleCoefficients::exactly (frequencies[i], sampleRate);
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
