#include "limiting/ReleaseScales.h"

#include "simd/SimdLevel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
using Table = DetectorShortcuts::ReleaseScaleTable;

#if defined(__x86_64__)
// The scales of the lanes (bits from the first) left to the table's own lookup.
[[gnu::always_inline]] inline void lookUpLanes (const Table& table, const float* peaks, std::int32_t* scales,
                                                unsigned lanes) noexcept
{
    for (; lanes != 0; lanes &= lanes - 1)
    {
        const int lane = __builtin_ctz (lanes);
        scales[lane] = table (std::abs (peaks[lane]));
    }
}

// Four levels at once with SSE2 alone: their bands on a vector, a level out of the bands given the mixed byte
// past the last band, the four bands taken out as two pairs (SSE2 has no gather) and their bytes read one by one
// into two pairs of scales, and one test per four for the few lanes left to the table's own lookup (a band that
// holds a step, a level outside the bands or not a number), instead of a branch per level. The pairs stay in
// general registers from the bytes to the store: moving each band and scale between vector and general registers
// on its own costs more than the lookups.
void scalesSse2 (const Table& table, const float* peaks, std::int32_t* scales, int count) noexcept
{
    const std::uint8_t* steps = table.bandSteps();
    const __m128i magnitudeBits = _mm_set1_epi32 (0x7fffffff);
    const __m128i firstBand = _mm_set1_epi32 (static_cast<int> (Table::firstBand));
    // Below bandCount as unsigned numbers: both sides with their sign bit flipped, compared as signed ones.
    const __m128i signBit = _mm_set1_epi32 (static_cast<int> (0x80000000u));
    const __m128i bandLimit = _mm_set1_epi32 (static_cast<int> (Table::bandCount ^ 0x80000000u));
    const __m128i pastTheBands = _mm_set1_epi32 (static_cast<int> (Table::bandCount));
    static_assert (Table::spareBytes >= 1, "the byte past the last band is mixed");
    // A pair of scales plus one in each half carries into bit 8 of that half only where the scale is mixed.
    constexpr std::uint64_t onePerHalf = 0x0000000100000001u, mixedBits = 0x0000010000000100u;
    static_assert (Table::mixed == 255, "mixed is the one byte that carries");
    const auto pairOf = [steps] (std::uint64_t bands) noexcept
    {
        return static_cast<std::uint64_t> (steps[static_cast<std::uint32_t> (bands)]) |
               static_cast<std::uint64_t> (steps[bands >> 32]) << 32;
    };
    // The groups of four with lanes left to the table are noted as they come (without a branch, which would be
    // mispredicted as often as such a group comes) and looked up after each stretch of groups.
    constexpr int stretch = 256;
    std::uint16_t leftOver[stretch / 4];
    int k = 0;
    while (k + 4 <= count)
    {
        const int stretchStart = k;
        const int stretchEnd = std::min (count - 3, k + stretch);
        int leftOverCount = 0;
        for (; k < stretchEnd; k += 4)
        {
            const __m128i bits =
                _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (peaks + k)), magnitudeBits);
            // Below the first band the difference wraps round to a large unsigned number, out of range too.
            const __m128i band = _mm_sub_epi32 (_mm_srli_epi32 (bits, Table::bandShift), firstBand);
            const __m128i inRange = _mm_cmplt_epi32 (_mm_xor_si128 (band, signBit), bandLimit);
            const __m128i index =
                _mm_or_si128 (_mm_and_si128 (band, inRange), _mm_andnot_si128 (inRange, pastTheBands));
            const std::uint64_t low = pairOf (static_cast<std::uint64_t> (_mm_cvtsi128_si64 (index)));
            const std::uint64_t high =
                pairOf (static_cast<std::uint64_t> (_mm_cvtsi128_si64 (_mm_unpackhi_epi64 (index, index))));
            __builtin_memcpy (scales + k, &low, sizeof (low));
            __builtin_memcpy (scales + k + 2, &high, sizeof (high));
            leftOver[leftOverCount] = static_cast<std::uint16_t> (k - stretchStart);
            leftOverCount += (((low + onePerHalf) | (high + onePerHalf)) & mixedBits) != 0 ? 1 : 0;
        }
        for (int i = 0; i < leftOverCount; ++i)
        {
            const int four = stretchStart + leftOver[i];
            unsigned lanes = 0;
            for (int lane = 0; lane < 4; ++lane)
                lanes |= scales[four + lane] == Table::mixed ? 1u << lane : 0u;
            lookUpLanes (table, peaks + four, scales + four, lanes);
        }
    }
    for (; k < count; ++k)
        scales[k] = table (std::abs (peaks[k]));
}

[[gnu::target ("avx2")]] void scalesAvx2 (const Table& table, const float* peaks, std::int32_t* scales,
                                          int count) noexcept
{
    // Eight levels at once: their bands, and each band's byte gathered as the low byte of a four-byte
    // read (the table keeps spare bytes past its last band for that). A lane whose byte is a scale
    // keeps it; the few others (a band that holds a step, a level outside the bands or not a number)
    // go through the table's own lookup.
    const auto* steps = reinterpret_cast<const int*> (table.bandSteps());
    const __m256i magnitudeBits = _mm256_set1_epi32 (0x7fffffff);
    const __m256i firstBand = _mm256_set1_epi32 (static_cast<int> (Table::firstBand));
    const __m256i lastBand = _mm256_set1_epi32 (static_cast<int> (Table::bandCount - 1));
    const __m256i lowByte = _mm256_set1_epi32 (0xff);
    const __m256i mixed = _mm256_set1_epi32 (Table::mixed);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256i bits =
            _mm256_and_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (peaks + k)), magnitudeBits);
        // Below the first band the difference wraps round to a large unsigned number, out of range too;
        // lanes out of range gather nothing and read as mixed.
        const __m256i band = _mm256_sub_epi32 (_mm256_srli_epi32 (bits, Table::bandShift), firstBand);
        const __m256i inRange = _mm256_cmpeq_epi32 (_mm256_min_epu32 (band, lastBand), band);
        const __m256i step = _mm256_and_si256 (_mm256_mask_i32gather_epi32 (mixed, steps, band, inRange, 1), lowByte);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (scales + k), step);
        lookUpLanes (
            table, peaks + k, scales + k,
            static_cast<unsigned> (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (step, mixed)))));
    }
    for (; k < count; ++k)
        scales[k] = table (std::abs (peaks[k]));
}

// What the estimate works with on vectors of eight (see Estimate): the tables of sixteenths, each held as a
// low and a high eight, the series, the bounds the units are held to and the margin around the steps.
struct EstimateConstants
{
    __m256 reciprocalsLow, reciprocalsHigh, logarithmsLow, logarithmsHigh;
    __m256 s0, s1, s2, s3, s4, unitsPerOctave, lowest, highest, one;
    __m256i margin, nearStep, fraction;
};

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline EstimateConstants
constantsOf (const DetectorShortcuts::ReleaseScaleTable::Estimate& estimate) noexcept
{
    const float* reciprocals = DetectorShortcuts::logarithmTable().sixteenthReciprocal.data();
    return { _mm256_loadu_ps (reciprocals),
             _mm256_loadu_ps (reciprocals + 8),
             _mm256_loadu_ps (estimate.scaledLogarithm.data()),
             _mm256_loadu_ps (estimate.scaledLogarithm.data() + 8),
             _mm256_set1_ps (estimate.series[0]),
             _mm256_set1_ps (estimate.series[1]),
             _mm256_set1_ps (estimate.series[2]),
             _mm256_set1_ps (estimate.series[3]),
             _mm256_set1_ps (estimate.series[4]),
             _mm256_set1_ps (estimate.unitsPerOctave),
             _mm256_set1_ps (estimate.lowestUnits),
             _mm256_set1_ps (estimate.highestUnits),
             _mm256_set1_ps (1.0f),
             _mm256_set1_epi32 (estimate.margin),
             _mm256_set1_epi32 (2 * estimate.margin),
             _mm256_set1_epi32 (0xffff) };
}

// The units of eight levels from their exponents and mantissas (exact for normal levels) and the sixteenths
// their mantissas' first four bits pick: the series in r = m c[j] - 1, held between 1.5 and P + 0.5 periods,
// so positive, and cut to whole units, whose high half is the whole periods and whose low half how far past
// the last whole number they lie. Stores the whole periods and returns the whole units.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256i storeWholePeriods (const EstimateConstants& c,
                                                                                   __m256 exponent, __m256 mantissa,
                                                                                   __m256 reciprocal, __m256 logarithm,
                                                                                   std::int32_t* scales) noexcept
{
    const __m256 r = _mm256_fmsub_ps (mantissa, reciprocal, c.one);
    __m256 series = _mm256_fmadd_ps (c.s4, r, c.s3);
    series = _mm256_fmadd_ps (series, r, c.s2);
    series = _mm256_fmadd_ps (series, r, c.s1);
    series = _mm256_fmadd_ps (series, r, c.s0);
    const __m256 mantissaUnits = _mm256_fmadd_ps (r, series, logarithm);
    const __m256 units = _mm256_min_ps (
        _mm256_max_ps (_mm256_fmadd_ps (exponent, c.unitsPerOctave, mantissaUnits), c.lowest), c.highest);
    const __m256i whole = _mm256_cvttps_epi32 (units);
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (scales), _mm256_srli_epi32 (whole, 16));
    return whole;
}

// On 256-bit vectors: on the processors at hand, 512-bit instructions here slow down the passes that run
// after them more than the wider vectors gain.
[[gnu::target ("avx512f,avx512dq,avx512vl,fma")]] void scalesAvx512 (const Table& table, const float* peaks,
                                                                     std::int32_t* scales, int count) noexcept
{
    const auto& estimate = table.getEstimate();
    if (!estimate.usable)
        return scalesAvx2 (table, peaks, scales, count);

    // Eight levels at once: the exponent and, from a table of sixteenths of an octave and a short
    // series, the mantissa's logarithm, both in units of 1 / 65536 period (see Estimate). A lane whose
    // units lie clear of the steps takes its whole periods; the few others go through the table.
    const EstimateConstants c = constantsOf (estimate);
    // Not a positive normal magnitude: not a number, either zero, either infinity, subnormal.
    constexpr int notNormal = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80;
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 v = _mm256_loadu_ps (peaks + k);
        // The mantissa's first four bits pick the sixteenth; the permutes read only the low four bits.
        const __m256i j = _mm256_srli_epi32 (_mm256_castps_si256 (v), 23 - 4);
        const __m256i whole =
            storeWholePeriods (c, _mm256_getexp_ps (v), _mm256_getmant_ps (v, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero),
                               _mm256_permutex2var_ps (c.reciprocalsLow, j, c.reciprocalsHigh),
                               _mm256_permutex2var_ps (c.logarithmsLow, j, c.logarithmsHigh), scales + k);
        const __mmask8 nearAStep =
            _mm256_cmplt_epu32_mask (_mm256_and_si256 (_mm256_add_epi32 (whole, c.margin), c.fraction), c.nearStep);
        lookUpLanes (table, peaks + k, scales + k,
                     static_cast<unsigned> (_kor_mask8 (nearAStep, _mm256_fpclass_ps_mask (v, notNormal))));
    }
    for (; k < count; ++k)
        scales[k] = table (std::abs (peaks[k]));
}

// Entry j of sixteen held as a low and a high eight: the permutes read the low three bits of j, bit 3 picks.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 sixteenth (__m256 low, __m256 high, __m256i j) noexcept
{
    return _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, j), _mm256_permutevar8x32_ps (high, j),
                             _mm256_castsi256_ps (_mm256_slli_epi32 (j, 28)));
}

// scalesAvx512's method with AVX2's means: the exponent and mantissa from the level's bits (exact for
// normal levels, the only ones whose estimate is used), the sixteenths from two in-lane permutes and a
// blend, the same multiply-adds, and the levels that are not positive normal magnitudes found from their
// exponent field. The same operations, so the same scales.
[[gnu::target ("avx2,fma")]] void scalesAvx2Logarithm (const Table& table, const float* peaks, std::int32_t* scales,
                                                       int count) noexcept
{
    const auto& estimate = table.getEstimate();
    if (!estimate.usable)
        return scalesAvx2 (table, peaks, scales, count);

    const EstimateConstants c = constantsOf (estimate);
    const __m256i exponentField = _mm256_set1_epi32 (0xff);
    const __m256i exponentBias = _mm256_set1_epi32 (127);
    const __m256i mantissaBits = _mm256_set1_epi32 (0x7fffff);
    const __m256i oneBits = _mm256_set1_epi32 (0x3f800000);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256i bits = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (peaks + k));
        const __m256i field = _mm256_and_si256 (_mm256_srli_epi32 (bits, 23), exponentField);
        const __m256 exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (field, exponentBias));
        const __m256 mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, mantissaBits), oneBits));
        const __m256i j = _mm256_srli_epi32 (bits, 23 - 4);
        const __m256i whole =
            storeWholePeriods (c, exponent, mantissa, sixteenth (c.reciprocalsLow, c.reciprocalsHigh, j),
                               sixteenth (c.logarithmsLow, c.logarithmsHigh, j), scales + k);
        // Near a step, or not a positive normal magnitude: a zero or subnormal (field 0), an infinity or
        // not a number (field 255).
        const __m256i nearAStep =
            _mm256_cmpgt_epi32 (c.nearStep, _mm256_and_si256 (_mm256_add_epi32 (whole, c.margin), c.fraction));
        const __m256i notNormal = _mm256_or_si256 (_mm256_cmpeq_epi32 (field, _mm256_setzero_si256()),
                                                   _mm256_cmpeq_epi32 (field, exponentField));
        lookUpLanes (
            table, peaks + k, scales + k,
            static_cast<unsigned> (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_or_si256 (nearAStep, notNormal)))));
    }
    for (; k < count; ++k)
        scales[k] = table (std::abs (peaks[k]));
}
#endif
} // namespace

namespace ReleaseScales
{
void portable (const Table& table, const float* peaks, std::int32_t* scales, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        scales[k] = table (std::abs (peaks[k]));
}

#if defined(__x86_64__)
const Function sse2 = &scalesSse2;
const Function avx2 = &scalesAvx2;
const Function avx2Logarithm = &scalesAvx2Logarithm;
const Function avx512 = &scalesAvx512;
#else
const Function sse2 = nullptr;
const Function avx2 = nullptr;
const Function avx2Logarithm = nullptr;
const Function avx512 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return avx512;
    if (simd::isActive (simd::Level::avx2))
        return avx2Logarithm;
    return sse2;
#else
    return portable;
#endif
}
} // namespace ReleaseScales

} // namespace kolu
