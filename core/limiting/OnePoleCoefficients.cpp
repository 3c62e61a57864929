#include "limiting/OnePoleCoefficients.h"
#include "limiting/OnePoleCoefficientsTable.h"
#include "limiting/OnePoleCoefficientsWide.h"

#include "simd/LevelChoice.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    // Unsigned, so that the bits of an exponent outside the range (whose value the rounding check
    // then throws away) wrap around instead of overflowing.
    typedef std::uint64_t Bits __attribute__ ((vector_size (sizeof (Vector))));
    const Bits whole = (Bits) shifted - (Bits) (Vector{} + roundingShift);
    const Bits odd = whole & 1;
    const Bits powerBits = ((whole - odd) << 51) + (std::uint64_t{ 1023 } << 52);
    const Vector halfStep = (Integers) odd != 0 ? Vector{} + std::numbers::sqrt2 : Vector{} + 1.0;
    result = series * halfStep * (Vector) powerBits;
}

/** The coefficients of lanes frequencies at once; doubtful is set in each lane that needs the
    library's exponential (see below). */
template <typename Vector, typename Floats, typename Integers>
[[gnu::always_inline]] inline void computeLanes (const Floats& single, float* coefficients, double minusTwoPiOverRate,
                                                 Integers& doubtful) noexcept
{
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

/** The frequency of each lane from firstFrequency and the mean periods before the lanes: the
    tracker's rule max (lowest, rate / mean), in the same single-precision operations. */
template <typename Floats>
[[gnu::always_inline]] inline Floats frequenciesOf (const Floats& meansBefore, float sampleRate,
                                                    float lowestFrequency) noexcept
{
    const Floats frequencies = sampleRate / meansBefore;
    return lowestFrequency < frequencies ? frequencies : Floats{} + lowestFrequency;
}

/** The first lanes of a batch: firstFrequency, then the frequencies of the mean periods before the
    others, built in registers from single loads (a vector assembled in memory would wait for its parts
    to be stored before it could be loaded). */
template <typename Floats, std::size_t... lane>
[[gnu::always_inline]] inline Floats firstLanes (float firstFrequency, const float* meanPeriods, float sampleRate,
                                                 float lowestFrequency, std::index_sequence<lane...>) noexcept
{
    const Floats frequencies = frequenciesOf (Floats{ 1.0f, meanPeriods[lane]... }, sampleRate, lowestFrequency);
    return Floats{ firstFrequency, frequencies[lane + 1]... };
}

// The portable variant: GCC's generic vectors, no instruction-set intrinsics, so the code builds for
// any target.
template <typename Vector, typename Floats>
[[gnu::always_inline]] inline void computeBatch (float firstFrequency, const float* meanPeriods, float* coefficients,
                                                 int count, float sampleRate, float lowestFrequency) noexcept
{
    using Integers = decltype (Vector{} < Vector{});
    constexpr int lanes = static_cast<int> (sizeof (Vector) / sizeof (double));
    const double minusTwoPiOverRate = -2.0 * std::numbers::pi / static_cast<double> (sampleRate);

    // The frequencies four at a time (single precision divides four at once even without AVX), each
    // four through one vector of doubles or two.
    const auto computeFour = [&] (const FourFloats& frequencies, float* four, Integers& anyDoubtful) noexcept
    {
        for (int part = 0; part < 4; part += lanes)
        {
            Floats single;
            __builtin_memcpy (&single, reinterpret_cast<const float*> (&frequencies) + part, sizeof (single));
            Integers doubtful;
            computeLanes<Vector, Floats> (single, four + part, minusTwoPiOverRate, doubtful);
            anyDoubtful |= doubtful;
        }
    };

    // Whether any lane of the batch needs the library is asked once, at the end: it hardly ever does.
    Integers anyDoubtful{};
    int first = 0;
    for (; first + 4 <= count; first += 4)
    {
        // Lane i takes the mean period before it; the first lane of the batch has none and takes
        // firstFrequency instead.
        FourFloats frequencies;
        if (first == 0)
            frequencies = firstLanes<FourFloats> (firstFrequency, meanPeriods, sampleRate, lowestFrequency,
                                                  std::make_index_sequence<3>{});
        else
        {
            FourFloats meansBefore;
            __builtin_memcpy (&meansBefore, meanPeriods + first - 1, sizeof (meansBefore));
            frequencies = frequenciesOf (meansBefore, sampleRate, lowestFrequency);
        }
        computeFour (frequencies, coefficients + first, anyDoubtful);
    }

    // The last few through a full four whose surplus lanes repeat the last frequency.
    if (const int valid = count - first; valid > 0)
    {
        FourFloats frequencies;
        for (int i = 0; i < 4; ++i)
            frequencies[i] = OnePoleCoefficients::frequencyAt (first + std::min (i, valid - 1), firstFrequency,
                                                               meanPeriods, sampleRate, lowestFrequency);
        float four[4];
        computeFour (frequencies, four, anyDoubtful);
        std::copy (four, four + valid, coefficients + first);
    }

    std::int64_t any = 0;
    for (int i = 0; i < lanes; ++i)
        any |= anyDoubtful[i];
    if (any != 0) [[unlikely]]
        for (int i = 0; i < count; ++i)
            coefficients[i] = OnePoleCoefficients::exactly (
                OnePoleCoefficients::frequencyAt (i, firstFrequency, meanPeriods, sampleRate, lowestFrequency),
                sampleRate);
}

} // namespace

namespace OnePoleCoefficients
{
void portable (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
               float lowestFrequency) noexcept
{
    computeBatch<TwoDoubles, TwoFloats> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

#if defined(__x86_64__)
void fromTheLibrary (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
                     float lowestFrequency) noexcept
{
    for (int i = 0; i < count; ++i)
        coefficients[i] =
            exactly (frequencyAt (i, firstFrequency, meanPeriods, sampleRate, lowestFrequency), sampleRate);
}

const Function avx2Fma = &onAvx2;
const Function avx512 = &onAvx512;
#else
const Function avx2Fma = nullptr;
const Function avx512 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    return simd::fastestOf<Function> (sse2, avx2Fma, avx512);
#else
    return portable;
#endif
}

float frequencyAt (int index, float firstFrequency, const float* meanPeriods, float sampleRate,
                   float lowestFrequency) noexcept
{
    return index == 0 ? firstFrequency : std::max (lowestFrequency, sampleRate / meanPeriods[index - 1]);
}

float exactly (float frequency, float sampleRate) noexcept
{
    return static_cast<float> (std::exp (-2.0 * std::numbers::pi * static_cast<double> (frequency) / sampleRate));
}
} // namespace OnePoleCoefficients

} // namespace kolu
