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

/** 2^(j / 32) for j = 0 to 31, the table of the exponential below. */
inline const std::array<double, 32> exponentialTable = []
{
    std::array<double, 32> values{};
    for (std::size_t j = 0; j < values.size(); ++j)
        values[j] = std::exp2 (static_cast<double> (j) / 32.0);
    return values;
}();

/** exp (x) for x in [-87, 0] within a few units in the last place of a double. (Vectors pass by
    reference: by value their ABI would depend on the instruction set.) */
template <typename Vector>
[[gnu::always_inline]] inline void exponential (const Vector& x, Vector& result) noexcept
{
    using Integers = decltype (x < x); // 64-bit lanes, as many as x has
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (double));

    // exp (x) = 2^(k / 32) exp (r) with k whole and |r| <= ln 2 / 64: adding and removing 1.5 * 2^52
    // rounds 32 x / ln 2 to the nearest whole number, which the low bits of the sum then hold.
    // k ln 2 / 32 is exact with the split constant, so r carries no error beyond that of x.
    constexpr double roundingShift = 6755399441055744.0;
    constexpr double thirtyTwoOverLn2 = 46.166241308446828;
    constexpr double ln2High = 6.93147180369123816490e-01 / 32.0;
    constexpr double ln2Low = 1.90821492927058770002e-10 / 32.0;
    const Vector shifted = x * thirtyTwoOverLn2 + roundingShift;
    const Vector k = shifted - roundingShift;
    const Vector r = (x - k * ln2High) - k * ln2Low;

    // Taylor series to degree 5, evaluated in a shallow tree: the remainder is below 3e-15.
    const Vector r2 = r * r;
    const Vector series = (1.0 + r) + r2 * (0.5 + r * (1.0 / 6.0)) + (r2 * r2) * (1.0 / 24.0 + r * (1.0 / 120.0));

    const Integers whole = (Integers) shifted - (Integers) (Vector{} + roundingShift);
    Vector fraction;
    for (int i = 0; i < lanes; ++i)
        fraction[i] = exponentialTable[static_cast<std::size_t> (whole[i] & 31)];
    // 2^(k / 32) = 2^floor (k / 32) 2^((k mod 32) / 32); 2^floor (k / 32) from its exponent field.
    const Integers powerBits = ((whole >> 5) + 1023) << 52;
    result = series * fraction * (Vector) powerBits;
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
