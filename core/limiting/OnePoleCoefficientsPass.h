#pragma once

#include "limiting/ExactPowersOfTwo.h"
#include "limiting/OnePoleCoefficients.h"
#include "simd/Vectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The band's coefficients four at a time, written once over vectors of doubles; each level (Plain, Avx2, Avx512)
// supplies its own few moves. In a header, so that the tracker's loop built for a level takes the pass in whole.
//
// With n = 2^tableBits, y = n x / ln 2 <= 0 (x = -2 pi f / rate), k = y truncated and t = y - k (exact, -1 < t <= 0):
// exp (x) = 2^(k / n) exp (t ln 2 / n), 2^(k / n) from a table of 2^(j / n) (j = k mod n) scaled by the power of two
// of k / n, times a series in t. Truncating instructions make k and t agree whatever the rounding mode.
//
// Error against the library, in units of the double's last place: frequencies held to [0, 13 rate] keep x within
// [-81.7, 0] (else the library is called); y's 4 roundings against the library's 2 allow 490, the series 39, the rest
// a few. Largest seen over every fourth float frequency from 20 Hz to half the rate at 44.1 to 768 kHz: 80 (164 up to
// 13 times the rate), inside the rounding check's 1024 from halfway between two floats, beyond which it rounds alike.

// The always-inlined helpers pass vectors by value without the calling convention GCC warns about; GCC reports it
// in the including file, so the warning stays off to that file's end.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::OnePoleCoefficients
{
/** The coefficients straight from the library, for the rare batch in which the pass saw a value it cannot round
    safely. Out of line, so that the pass needs no stack frame of its own. */
[[gnu::cold, gnu::noinline]] void fromTheLibrary (float firstFrequency, const float* meanPeriods, float* coefficients,
                                                  int count, float sampleRate, float lowestFrequency) noexcept;

namespace pass
{
using Floats = simd::Vector<float, 4>;
using Ints = simd::Vector<int, 4>;

/** 2^(j / n) for j below n = 2^tableBits, correctly rounded, less j at bit 52 - tableBits: k shifted there and added
    to entry k mod n (modulo 2^64, so a negative k too) gives 2^(k / n) with k / n rounded down in the exponent. */
template <int tableBits>
struct ShiftedPowers
{
    static constexpr int shift = 52 - tableBits;
    double values[1 << tableBits];
};

template <int tableBits>
constexpr ShiftedPowers<tableBits> shiftedPowersOf() noexcept
{
    const auto powers = ExactPowersOfTwo::powersOf1024thsOfTwo();
    ShiftedPowers<tableBits> shifted{};
    for (std::uint64_t j = 0; j < (1u << tableBits); ++j)
        shifted.values[j] = std::bit_cast<double> (std::bit_cast<std::uint64_t> (powers[j << (10 - tableBits)]) -
                                                   (j << ShiftedPowers<tableBits>::shift));
    return shifted;
}

template <int tableBits>
alignas (64) inline constexpr ShiftedPowers<tableBits> shiftedPowers = shiftedPowersOf<tableBits>();

/** A double is near halfway between two floats when its 29 dropped bits lie within 1024 of 2^28: shifted by 2^28 +
    1024 and cut to 29 bits, below 2048. */
inline constexpr unsigned nearHalfwayShift = (1u << 28) + 1024;
inline constexpr unsigned nearHalfwayBits = (1u << 29) - 2048;

/** a > b ? a : b in every lane, the processor's maximum (GCC does not always see it for SSE2). */
[[gnu::always_inline]] inline Floats larger (Floats a, Floats b) noexcept
{
#if defined(__x86_64__)
    return _mm_max_ps (a, b);
#else
    return a > b ? a : b;
#endif
}

/** A batch's constants: the factor from a frequency to y, the series' terms and the table in two registers. */
template <typename D>
struct Constants
{
    D toSteps, a0, a1, a2, a3, a4, a5, a6, powersLow, powersHigh;
};

// The moves of a level, whose vectors of doubles are Doubles:
//   tableBits, series      the table's size and the series' terms (of degree 3 or 6);
//   Lanes, Doubts          the lanes of a four that are stored and checked, and those the rounding check doubts;
//   lanesBelow (count)     lanes 0 to count - 1, for count from 0 to 4;
//   meansBefore (...)      the mean periods before lanes first to first + 3 of a batch of count, 1 past its end (a
//                          frequency in range; never read there); for the first four, lane 0 is left to the caller;
//   multiplyAdd (a, b, c)  a b + c, fused where the level has the instruction;
//   widened (...)          the four frequencies in the level's vectors of doubles;
//   truncated (y, k)       k = y rounded towards zero (only its low bits count), and t = y - k;
//   tableEntry (c, k)      the table's entry k mod n;
//   storeAndCheck (...)    stores the valid lanes as floats, adding those near halfway between floats to doubts;
//   anyDoubt (...)         whether any lane is doubted or any frequency lies above the highest taken (or is NaN).

/** For any processor, the x86-64 baseline's: pairs of doubles (wider ones run short of SSE2's registers), every
    product rounded; with no permute for a table in registers, 1024 entries read lane by lane and a series of degree
    3 (measured faster in the tracker than the wide levels' 8 and 6). */
struct Plain
{
    using Doubles = simd::Vector<double, 2>;
    using Bits = simd::Vector<long long, 2>;
    static constexpr int tableBits = 10;
    // exp (t ln 2 / 1024)'s Taylor series, within 39 units of the last place of a double.
    static constexpr double series[4] = { 1.0, 0x1.62e42fefa39efp-11, 0x1.ebfbdff82c58fp-23, 0x1.c6b08d704a0c0p-35 };
    using Lanes = int;
    using Doubts = Ints;

    [[gnu::always_inline]] static int lanesBelow (int count) noexcept { return count; }

    [[gnu::always_inline]] static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept { return a * b + c; }

    [[gnu::always_inline]] static Floats meansBefore (const float* meanPeriods, int first, int count, auto) noexcept
    {
        const auto meanAt = [meanPeriods, count] (int index) noexcept
        { return index >= 0 && index < count - 1 ? meanPeriods[index] : 1.0f; };
        return Floats{ meanAt (first - 1), meanAt (first), meanAt (first + 1), meanAt (first + 2) };
    }

    // Through 32-bit whole numbers, which take every y the pass keeps, each standing in both halves of its lane.
    [[gnu::always_inline]] static Doubles truncated (Doubles y, Bits& k) noexcept
    {
#if defined(__x86_64__)
        // For a NaN or a y out of range (which go to the library) the conversion gives the lowest int.
        const Ints whole = (Ints) _mm_cvttpd_epi32 (y);
#else
        // The clamp (a NaN to its lower end) keeps the conversion defined where the instruction is not.
        const Doubles low = Doubles{} - 1.0e9, high = Doubles{} + 1.0e9;
        const auto pair = __builtin_convertvector(y > low ? (y < high ? y : high) : low, simd::Vector<int, 2>);
        const Ints whole = __builtin_shufflevector (pair, pair, 0, 1, 0, 1);
#endif
        k = (Bits) __builtin_shufflevector (whole, whole, 0, 0, 1, 1);
        return y - __builtin_convertvector(__builtin_shufflevector (whole, whole, 0, 1), Doubles);
    }

    [[gnu::always_inline]] static Doubles tableEntry (const Constants<Doubles>&, Bits k) noexcept
    {
        const double* powers = shiftedPowers<tableBits>.values;
        const Ints halves = (Ints) k; // the 32-bit halves are moved out faster than the 64-bit lanes
        return Doubles{ powers[halves[0] & 1023], powers[halves[2] & 1023] };
    }

    // The four in two pairs and back, with SSE2's conversions (GCC's own convert the upper pair lane by lane).
    [[gnu::always_inline]] static void widened (Floats four, Doubles& low, Doubles& high) noexcept
    {
#if defined(__x86_64__)
        low = _mm_cvtps_pd (four);
        high = _mm_cvtps_pd (_mm_movehl_ps (four, four));
#else
        low = __builtin_convertvector(__builtin_shufflevector (four, four, 0, 1), Doubles);
        high = __builtin_convertvector(__builtin_shufflevector (four, four, 2, 3), Doubles);
#endif
    }

    [[gnu::always_inline]] static void storeAndCheck (float* four, Doubles low, Doubles high, int valid, bool whole,
                                                      Ints& doubts) noexcept
    {
#if defined(__x86_64__)
        const Floats values = _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
#else
        using Halves = simd::Vector<float, 2>;
        const Floats values = __builtin_shufflevector (__builtin_convertvector(low, Halves),
                                                       __builtin_convertvector(high, Halves), 0, 1, 2, 3);
#endif
        // The low 32 bits of every lane's double hold the check's bits; unsigned, so that the shift wraps around.
        using Unsigned = simd::Vector<unsigned, 4>;
        const Unsigned lowBits = __builtin_shufflevector ((Unsigned) low, (Unsigned) high, 0, 2, 4, 6);
        const Ints doubted = ((lowBits + nearHalfwayShift) & nearHalfwayBits) == 0;
        if (whole || valid == 4)
        {
            simd::store (four, values);
            doubts |= doubted;
            return;
        }
        for (int i = 0; i < valid; ++i)
            four[i] = values[i];
        doubts |= doubted & (Ints{ 0, 1, 2, 3 } < valid);
    }

    [[gnu::always_inline]] static bool anyDoubt (Ints doubts, Floats largest, float highest) noexcept
    {
        const Ints either = doubts | !(largest <= highest);
#if defined(__x86_64__)
        return _mm_movemask_ps ((__m128) either) != 0;
#else
        std::uint64_t halves[2];
        std::memcpy (halves, &either, sizeof (halves));
        return (halves[0] | halves[1]) != 0;
#endif
    }
};

#if defined(__x86_64__)
/** AVX2 with FMA: fours of doubles, a table of eight entries in two registers, read by permutes and a blend, and
    a series of degree 6; the mean periods read as Plain reads them, every other move its own. */
struct Avx2 : Plain
{
    using Doubles = simd::Vector<double, 4>;
    using Bits = simd::Vector<long long, 4>;
    static constexpr int tableBits = 3;
    // exp (t ln 2 / 8): fitted at the Chebyshev points of [-1, 0], within 8.7 units of the last place of a double.
    static constexpr double series[7] = { 0x1.ffffffffffff8p-1,  0x1.62e42fefa225ap-4,  0x1.ebfbdff53940ep-9,
                                          0x1.c6b08b3953b7dp-14, 0x1.3b29ec17aa48dp-19, 0x1.5d3d54fbc0cbep-25,
                                          0x1.355ba251ee783p-31 };
    using Lanes = __m128i;
    using Doubts = __m256i;

    [[gnu::target ("avx2,fma")]] static __m128i lanesBelow (int count) noexcept
    {
        return _mm_cmpgt_epi32 (_mm_set1_epi32 (count), _mm_setr_epi32 (0, 1, 2, 3));
    }

    // The instructions themselves: in the tracker's long loop GCC took its own forms apart into lanes.
    [[gnu::target ("avx2,fma")]] static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept
    {
        return _mm256_fmadd_pd (a, b, c);
    }

    [[gnu::target ("avx2,fma")]] static Doubles widened (Floats four) noexcept { return _mm256_cvtps_pd (four); }

    [[gnu::target ("avx2,fma")]] static Doubles truncated (Doubles y, Bits& k) noexcept
    {
        k = _mm256_cvtepi32_epi64 (_mm256_cvttpd_epi32 (y));
        return _mm256_sub_pd (y, _mm256_round_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }

    // Two in-lane permutes of pairs of single-precision halves, 2 (k mod 4) and 2 (k mod 4) + 1 of the low or the
    // high four, and a blend.
    [[gnu::target ("avx2,fma")]] static Doubles tableEntry (const Constants<Doubles>& c, Bits k) noexcept
    {
        const __m256i pair = _mm256_slli_epi64 (_mm256_and_si256 (k, _mm256_set1_epi64x (3)), 1);
        const __m256i halves =
            _mm256_or_si256 (pair, _mm256_slli_epi64 (_mm256_add_epi64 (pair, _mm256_set1_epi64x (1)), 32));
        const __m256d low = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersLow), halves));
        const __m256d high = _mm256_castps_pd (_mm256_permutevar8x32_ps (_mm256_castpd_ps (c.powersHigh), halves));
        return _mm256_blendv_pd (low, high, _mm256_castsi256_pd (_mm256_slli_epi64 (k, 61)));
    }

    [[gnu::target ("avx2,fma")]] static void storeAndCheck (float* four, Doubles values, __m128i lanes, bool whole,
                                                            __m256i& doubts) noexcept
    {
        const __m256i near = _mm256_add_epi64 ((Bits) values, _mm256_set1_epi64x (nearHalfwayShift));
        const __m256i doubted =
            _mm256_cmpeq_epi64 (_mm256_and_si256 (near, _mm256_set1_epi64x (nearHalfwayBits)), _mm256_setzero_si256());
        const __m128 rounded = _mm256_cvtpd_ps (values);
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubts = _mm256_or_si256 (doubts, doubted);
            return;
        }
        // The valid lanes one by one: a masked store may touch the bytes past the batch.
        const int valid = __builtin_popcount (static_cast<unsigned> (_mm_movemask_ps (_mm_castsi128_ps (lanes))));
        for (int i = 0; i < valid; ++i)
            four[i] = rounded[i];
        doubts = _mm256_or_si256 (doubts, _mm256_and_si256 (doubted, _mm256_cvtepi32_epi64 (lanes)));
    }

    [[gnu::target ("avx2,fma")]] static bool anyDoubt (__m256i doubts, Floats largest, float highest) noexcept
    {
        const bool tooHigh = _mm_movemask_ps (_mm_cmp_ps (largest, _mm_set1_ps (highest), _CMP_NLE_UQ)) != 0;
        return !_mm256_testz_si256 (doubts, doubts) || tooHigh;
    }
};

#define KOLU_ONE_POLE_AVX512 gnu::target ("avx512f,avx512vl,avx512dq,fma")

/** AVX-512 on fours of doubles, AVX2's table and series: a two-table permute, reduce and masks, which measured
    faster in the tracker than AVX2's permutes and blends (512-bit vectors slowed the tracker's scalar code around
    the call more than they saved). */
struct Avx512 : Avx2
{
    using Lanes = __mmask8;
    using Doubts = __mmask8;

    [[KOLU_ONE_POLE_AVX512]] static __mmask8 lanesBelow (int count) noexcept
    {
        return static_cast<__mmask8> ((1u << count) - 1u);
    }

    // The means were stored a while ago, one at a time: loaded four at once they arrive without waiting.
    [[KOLU_ONE_POLE_AVX512]] static Floats meansBefore (const float* meanPeriods, int first, int,
                                                        __mmask8 lanes) noexcept
    {
        const __m128 ones = _mm_set1_ps (1.0f);
        if (first == 0)
            return _mm_permute_ps (_mm_mask_loadu_ps (ones, static_cast<__mmask8> (lanes >> 1), meanPeriods),
                                   _MM_SHUFFLE (2, 1, 0, 0));
        return _mm_mask_loadu_ps (ones, lanes, meanPeriods + first - 1);
    }

    [[KOLU_ONE_POLE_AVX512]] static Doubles truncated (Doubles y, Bits& k) noexcept
    {
        k = _mm256_cvttpd_epi64 (y);
        return _mm256_reduce_pd (y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    }

    [[KOLU_ONE_POLE_AVX512]] static Doubles tableEntry (const Constants<Doubles>& c, Bits k) noexcept
    {
        return _mm256_permutex2var_pd (c.powersLow, k, c.powersHigh);
    }

    [[KOLU_ONE_POLE_AVX512]] static void storeAndCheck (float* four, Doubles values, __mmask8 lanes, bool whole,
                                                        __mmask8& doubts) noexcept
    {
        const __m256i near = _mm256_add_epi64 ((Bits) values, _mm256_set1_epi64x (nearHalfwayShift));
        const __m256i bits = _mm256_set1_epi64x (nearHalfwayBits);
        const __m128 rounded = _mm256_cvtpd_ps (values);
        if (whole)
        {
            _mm_storeu_ps (four, rounded);
            doubts = _kor_mask8 (doubts, _mm256_testn_epi64_mask (near, bits));
            return;
        }
        _mm_mask_storeu_ps (four, lanes, rounded);
        doubts = _kor_mask8 (doubts, _mm256_mask_testn_epi64_mask (lanes, near, bits));
    }

    [[KOLU_ONE_POLE_AVX512]] static bool anyDoubt (__mmask8 doubts, Floats largest, float highest) noexcept
    {
        return _kor_mask8 (doubts, _mm_cmp_ps_mask (largest, _mm_set1_ps (highest), _CMP_NLE_UQ)) != 0;
    }
};
#undef KOLU_ONE_POLE_AVX512
#endif

} // namespace pass

// The batch pass per instruction set (see OnePoleCoefficientsFours.h).
namespace pass::anyProcessor
{
#define KOLU_FOURS_TARGET
#include "limiting/OnePoleCoefficientsFours.h"
#undef KOLU_FOURS_TARGET
} // namespace pass::anyProcessor

#if defined(__x86_64__)
namespace pass::avx2
{
#define KOLU_FOURS_TARGET [[gnu::target ("avx2,fma")]]
#include "limiting/OnePoleCoefficientsFours.h"
#undef KOLU_FOURS_TARGET
} // namespace pass::avx2

namespace pass::avx512
{
#define KOLU_FOURS_TARGET [[gnu::target ("avx512f,avx512vl,avx512dq,avx2,fma")]]
#include "limiting/OnePoleCoefficientsFours.h"
#undef KOLU_FOURS_TARGET
} // namespace pass::avx512
#endif

/** Each level's pass, called by name where it was chosen: onAvx2 only on processors with AVX2 and FMA, onAvx512 only
    on those with AVX-512 F, VL and DQ too. [any thread] */
[[gnu::always_inline]] inline void onAnyProcessor (float firstFrequency, const float* meanPeriods, float* coefficients,
                                                   int count, float sampleRate, float lowestFrequency) noexcept
{
    pass::anyProcessor::onFours<pass::Plain> (firstFrequency, meanPeriods, coefficients, count, sampleRate,
                                              lowestFrequency);
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma"), gnu::flatten]] inline void onAvx2 (float firstFrequency, const float* meanPeriods,
                                                               float* coefficients, int count, float sampleRate,
                                                               float lowestFrequency) noexcept
{
    pass::avx2::onFours<pass::Avx2> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}

[[gnu::target ("avx512f,avx512vl,avx512dq,avx2,fma"), gnu::flatten]] inline void
onAvx512 (float firstFrequency, const float* meanPeriods, float* coefficients, int count, float sampleRate,
          float lowestFrequency) noexcept
{
    pass::avx512::onFours<pass::Avx512> (firstFrequency, meanPeriods, coefficients, count, sampleRate, lowestFrequency);
}
#endif
} // namespace kolu::OnePoleCoefficients
