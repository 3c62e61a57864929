#include "limiting/ReleaseScales.h"

#include "simd/LevelChoice.h"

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

// Four levels at once with SSE2: their bands on a vector (outside the bands, the mixed byte past the last), taken out
// as two pairs (no gather), their bytes read one by one and kept in general registers up to the store (moving each
// between vector and general registers costs more than the lookups); one test per four for the lanes left over.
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
    // The fours with lanes left to the table are noted without a branch (it would be mispredicted as often as such
    // a four comes) and looked up after each stretch.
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
    ReleaseScales::portable (table, peaks + k, scales + k, count - k);
}

// Entry j of sixteen held as a low and a high eight: the permutes read the low three bits of j, bit 3 picks.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 sixteenth (__m256 low, __m256 high, __m256i j) noexcept
{
    return _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, j), _mm256_permutevar8x32_ps (high, j),
                             _mm256_castsi256_ps (_mm256_slli_epi32 (j, 28)));
}

// Eight levels at once from their logarithms (see Estimate), in units of 1 / 65536 period: the high half is the whole
// periods, the low half how far past a step. Lanes near a step, or not positive normal magnitudes, go through the
// table. AVX-512 runs it too: its getexp, getmant and masks measured no faster here. Where the loudness leaves the
// estimate unused, the table's bytes as on SSE2.
[[gnu::target ("avx2,fma")]] void scalesFromLogarithmsAvx2 (const Table& table, const float* peaks,
                                                            std::int32_t* scales, int count) noexcept
{
    const auto& estimate = table.getEstimate();
    if (!estimate.usable)
        return scalesSse2 (table, peaks, scales, count);

    const float* reciprocals = DetectorShortcuts::logarithmTable().sixteenthReciprocal.data();
    const __m256 reciprocalsLow = _mm256_loadu_ps (reciprocals), reciprocalsHigh = _mm256_loadu_ps (reciprocals + 8);
    const __m256 logarithmsLow = _mm256_loadu_ps (estimate.scaledLogarithm.data());
    const __m256 logarithmsHigh = _mm256_loadu_ps (estimate.scaledLogarithm.data() + 8);
    __m256 series[5];
    for (std::size_t i = 0; i < 5; ++i)
        series[i] = _mm256_set1_ps (estimate.series[i]);
    const __m256 unitsPerOctave = _mm256_set1_ps (estimate.unitsPerOctave), one = _mm256_set1_ps (1.0f);
    const __m256 lowest = _mm256_set1_ps (estimate.lowestUnits), highest = _mm256_set1_ps (estimate.highestUnits);
    const __m256i margin = _mm256_set1_epi32 (estimate.margin), nearStep = _mm256_set1_epi32 (2 * estimate.margin);
    const __m256i fraction = _mm256_set1_epi32 (0xffff), exponentField = _mm256_set1_epi32 (0xff);
    const __m256i exponentBias = _mm256_set1_epi32 (127), mantissaBits = _mm256_set1_epi32 (0x7fffff);
    const __m256i oneBits = _mm256_set1_epi32 (0x3f800000);
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256i bits = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (peaks + k));
        const __m256i field = _mm256_and_si256 (_mm256_srli_epi32 (bits, 23), exponentField);
        const __m256 exponent = _mm256_cvtepi32_ps (_mm256_sub_epi32 (field, exponentBias));
        const __m256 mantissa = _mm256_castsi256_ps (_mm256_or_si256 (_mm256_and_si256 (bits, mantissaBits), oneBits));
        // The mantissa's first four bits pick the sixteenth.
        const __m256i j = _mm256_srli_epi32 (bits, 23 - 4);
        const __m256 r = _mm256_fmsub_ps (mantissa, sixteenth (reciprocalsLow, reciprocalsHigh, j), one);
        __m256 sum = _mm256_fmadd_ps (series[4], r, series[3]);
        sum = _mm256_fmadd_ps (sum, r, series[2]);
        sum = _mm256_fmadd_ps (sum, r, series[1]);
        sum = _mm256_fmadd_ps (sum, r, series[0]);
        const __m256 mantissaUnits = _mm256_fmadd_ps (r, sum, sixteenth (logarithmsLow, logarithmsHigh, j));
        const __m256 units =
            _mm256_min_ps (_mm256_max_ps (_mm256_fmadd_ps (exponent, unitsPerOctave, mantissaUnits), lowest), highest);
        const __m256i whole = _mm256_cvttps_epi32 (units);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (scales + k), _mm256_srli_epi32 (whole, 16));
        // Near a step, or a zero, subnormal (field 0), infinity or NaN (field 255).
        const __m256i nearAStep =
            _mm256_cmpgt_epi32 (nearStep, _mm256_and_si256 (_mm256_add_epi32 (whole, margin), fraction));
        const __m256i notNormal = _mm256_or_si256 (_mm256_cmpeq_epi32 (field, _mm256_setzero_si256()),
                                                   _mm256_cmpeq_epi32 (field, exponentField));
        lookUpLanes (
            table, peaks + k, scales + k,
            static_cast<unsigned> (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_or_si256 (nearAStep, notNormal)))));
    }
    ReleaseScales::portable (table, peaks + k, scales + k, count - k);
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
const Function avx2 = &scalesFromLogarithmsAvx2;

Function fastest() noexcept { return simd::fastestOf<Function> (sse2, avx2, nullptr); }
#else
const Function sse2 = nullptr;
const Function avx2 = nullptr;

Function fastest() noexcept { return portable; }
#endif
} // namespace ReleaseScales

} // namespace kolu
