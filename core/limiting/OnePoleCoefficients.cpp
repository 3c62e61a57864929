#include "limiting/OnePoleCoefficients.h"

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

// Written once and compiled twice: inlined into the portable variant, and into one built for AVX2
// and FMA (a function may inline callees built for a subset of its own instruction set). GCC's
// generic vectors, no instruction-set intrinsics, so the code builds for any target.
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

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void avx2FmaCoefficients (float firstFrequency, const float* meanPeriods,
                                                       float* coefficients, int count, float sampleRate,
                                                       float lowestFrequency) noexcept
{
    computeBatch<FourDoubles, FourFloats> (firstFrequency, meanPeriods, coefficients, count, sampleRate,
                                           lowestFrequency);
}

/** The coefficients straight from the library, for the rare batch in which a vector variant saw a
    value it cannot round safely. Out of line, so that the variants need no stack frame of their own. */
[[gnu::noinline, gnu::cold]] void libraryCoefficients (float firstFrequency, const float* meanPeriods,
                                                       float* coefficients, int count, float sampleRate,
                                                       float lowestFrequency) noexcept
{
    for (int i = 0; i < count; ++i)
        coefficients[i] = OnePoleCoefficients::exactly (
            OnePoleCoefficients::frequencyAt (i, firstFrequency, meanPeriods, sampleRate, lowestFrequency), sampleRate);
}

/** 2^(j / 8) for j = 0 to 7, each correctly rounded, with j subtracted from the bits 49 and up: k shifted
    left by 49 and added to entry k mod 8 gives 2^(k / 8) rounded, with k / 8 rounded down in its
    exponent field (added modulo 2^64, so a negative k works too). */
constexpr double powerEntry (double power, int j) noexcept
{
    return std::bit_cast<double> (std::bit_cast<std::uint64_t> (power) - (static_cast<std::uint64_t> (j) << 49));
}
alignas (32) constexpr double shiftedPowers[8] = {
    powerEntry (0x1p+0, 0),
    powerEntry (0x1.172b83c7d517bp+0, 1),
    powerEntry (0x1.306fe0a31b715p+0, 2),
    powerEntry (0x1.4bfdad5362a27p+0, 3),
    powerEntry (0x1.6a09e667f3bcdp+0, 4),
    powerEntry (0x1.8ace5422aa0dbp+0, 5),
    powerEntry (0x1.ae89f995ad3adp+0, 6),
    powerEntry (0x1.d5818dcfba487p+0, 7),
};

/** exp (t ln 2 / 8) for t in [-1, 0]: a polynomial of degree 6 fitted at the Chebyshev points of the
    interval, within 9.6e-16 relative (8.7 units of the last place of a double) of the exponential. */
constexpr double eighthPowerSeries[7] = { 0x1.ffffffffffff8p-1,  0x1.62e42fefa225ap-4,  0x1.ebfbdff53940ep-9,
                                          0x1.c6b08b3953b7dp-14, 0x1.3b29ec17aa48dp-19, 0x1.5d3d54fbc0cbep-25,
                                          0x1.355ba251ee783p-31 };

/** AVX-512 on 256-bit vectors, four lanes (512-bit ones, measured, slowed the tracker's scalar code
    around the call more than they saved). With y = 8 x / ln 2 <= 0, k = y rounded towards zero and
    t = y - k (exact, -1 < t <= 0): exp (x) = 2^(k / 8) exp (t ln 2 / 8), 2^(k / 8) from a table of
    2^(j / 8), j = k mod 8, held in two registers and scaled by the power of two of k / 8, times the
    series above in t. y is the frequency times one constant; k comes from a truncating conversion and
    t from a truncating reduce instruction, so the two agree whatever rounding the processor is set to.

    Error bound against the library, in units of the last place of the double result, for round to
    nearest. The frequencies are held to [0, 13 rate], so x to [-81.7, 0] and |k| <= 943; anything else
    (a NaN, a rate that is not a positive finite number) goes to the library. y = f (-16 pi log2 e /
    rate) carries 4 rounding errors (log2 e, the product with -16 pi, the division, the product with
    f), the library's exponent -2 pi f / rate 2, so the two exponents differ by at most 6 * 81.7 *
    2^-53 relative to the value, 490 units; the series is within 9 units; its evaluation, the table
    entry and the product add at most 4; the library itself is within 1 unit. Together under 510 units
    (the largest seen over every float frequency from 20 Hz to half the rate at 44.1 to 192 kHz times
    four: 247), well inside the rounding check's 1024: a value 1024 units or more from a point halfway
    between two floats rounds to the same float as the library's. */
[[gnu::target ("avx512f,avx512vl,avx512dq,fma")]] void
avx512Coefficients (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
                    float lowestFrequency) noexcept
{
    if (count <= 0)
        return;
    const float highestFrequency = 13.0f * sampleRate;
    const bool outsideTheRange =
        !(sampleRate > 0.0f && highestFrequency < std::numeric_limits<float>::infinity() && lowestFrequency >= 0.0f &&
          lowestFrequency <= highestFrequency && firstFrequency >= 0.0f);

    const __m128 rate = _mm_set1_ps (sampleRate), lowest = _mm_set1_ps (lowestFrequency);
    const __m256d toEighthsOfLn2 =
        _mm256_set1_pd (-16.0 * std::numbers::pi * std::numbers::log2e / static_cast<double> (sampleRate));
    const __m256d powersLow = _mm256_load_pd (shiftedPowers), powersHigh = _mm256_load_pd (shiftedPowers + 4);
    const __m256d a0 = _mm256_set1_pd (eighthPowerSeries[0]), a1 = _mm256_set1_pd (eighthPowerSeries[1]),
                  a2 = _mm256_set1_pd (eighthPowerSeries[2]), a3 = _mm256_set1_pd (eighthPowerSeries[3]),
                  a4 = _mm256_set1_pd (eighthPowerSeries[4]), a5 = _mm256_set1_pd (eighthPowerSeries[5]),
                  a6 = _mm256_set1_pd (eighthPowerSeries[6]);
    // The value is near halfway when its 29 dropped bits lie within 1024 of 2^28: shifted by 2^28 + 1024
    // and cut to 29 bits they are then below 2048, that is, bits 11 to 28 are all clear.
    const __m256i nearShift = _mm256_set1_epi64x ((std::int64_t{ 1 } << 28) + 1024);
    const __m256i nearBits = _mm256_set1_epi64x ((std::int64_t{ 1 } << 29) - 2048);

    // The coefficients of four frequencies, stored in the lanes of the mask (whole: all four, stored
    // without one); doubtful collects the lanes the rounding check doubts.
    __mmask8 doubtful = 0;
    const auto computeFour = [&](__m128 single, float* four, __mmask8 lanes, bool whole) noexcept
        __attribute__ ((always_inline, target ("avx512f,avx512vl,avx512dq,fma")))
    {
        const __m256d y = _mm256_mul_pd (_mm256_cvtps_pd (single), toEighthsOfLn2);
        // k's low three bits pick the table entry, the others are the power of two.
        const __m256i kBits = _mm256_cvttpd_epi64 (y);
        const __m256d t = _mm256_reduce_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d power = _mm256_castsi256_pd (
            _mm256_add_epi64 (_mm256_castpd_si256 (_mm256_permutex2var_pd (powersLow, kBits, powersHigh)),
                              _mm256_slli_epi64 (kBits, 49)));

        // Two multiply-adds side by side, then three in a row.
        const __m256d t2 = _mm256_mul_pd (t, t);
        const __m256d terms01 = _mm256_fmadd_pd (t, a1, a0);
        const __m256d terms23 = _mm256_fmadd_pd (t, a3, a2);
        const __m256d terms45 = _mm256_fmadd_pd (t, a5, a4);
        const __m256d series =
            _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, _mm256_fmadd_pd (t2, a6, terms45), terms23), terms01);

        const __m256i valueBits = _mm256_castpd_si256 (_mm256_mul_pd (series, power));
        const __m128 rounded = _mm256_cvtpd_ps (_mm256_castsi256_pd (valueBits));
        const __m256i near = _mm256_add_epi64 (valueBits, nearShift);
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubtful = _kor_mask8 (doubtful, _mm256_testn_epi64_mask (near, nearBits));
        }
        else
        {
            _mm_mask_storeu_ps (four, lanes, rounded);
            doubtful = _kor_mask8 (doubtful, _mm256_mask_testn_epi64_mask (lanes, near, nearBits));
        }
    };

    // Lane i takes the mean period before it, the first lane of the batch firstFrequency instead: the
    // tracker's max (lowest, rate / mean) (the second operand when one is NaN). The means were stored a
    // while ago, one at a time: loaded four at once they arrive without waiting. Lanes past the batch
    // take a mean period of one sample, whose frequency is in range, and are neither stored nor checked.
    const __m128 ones = _mm_set1_ps (1.0f);
    const auto firstLanes = static_cast<__mmask8> ((1u << std::min (count, 4)) - 1u);
    __m128 single = _mm_max_ps (
        _mm_div_ps (rate,
                    _mm_permute_ps (_mm_mask_loadu_ps (ones, static_cast<__mmask8> (firstLanes >> 1), meanPeriods),
                                    _MM_SHUFFLE (2, 1, 0, 0))),
        lowest);
    single = _mm_move_ss (single, _mm_set_ss (firstFrequency));
    __m128 largest = single;
    computeFour (single, coefficients, firstLanes, false);
    // The rest four at a time, the last few (if any) through a partial vector.
    int first = 4;
    for (; first + 4 <= count; first += 4)
    {
        single = _mm_max_ps (_mm_div_ps (rate, _mm_loadu_ps (meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour (single, coefficients + first, 0xf, true);
    }
    if (first < count)
    {
        const auto lanes = static_cast<__mmask8> ((1u << (count - first)) - 1u);
        single = _mm_max_ps (_mm_div_ps (rate, _mm_mask_loadu_ps (ones, lanes, meanPeriods + first - 1)), lowest);
        largest = _mm_max_ps (largest, single);
        computeFour (single, coefficients + first, lanes, false);
    }

    doubtful = _kor_mask8 (doubtful, _mm_cmp_ps_mask (largest, _mm_set1_ps (highestFrequency), _CMP_NLE_UQ));
    if ((doubtful != 0) | outsideTheRange) [[unlikely]]
        libraryCoefficients (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
#endif
} // namespace

namespace OnePoleCoefficients
{
void portable (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
               float lowestFrequency) noexcept
{
    computeBatch<TwoDoubles, TwoFloats> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

#if defined(__x86_64__)
const Function avx2Fma = &avx2FmaCoefficients;
const Function avx512 = &avx512Coefficients;
#else
const Function avx2Fma = nullptr;
const Function avx512 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    static const Function chosen = []
    {
        __builtin_cpu_init();
        if (!(__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
            return portable;
        if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
            __builtin_cpu_supports ("avx512dq"))
            return avx512;
        return avx2Fma;
    }();
    return chosen;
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
