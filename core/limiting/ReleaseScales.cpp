#include "limiting/ReleaseScales.h"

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
        const auto others =
            static_cast<unsigned> (_mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (step, mixed))));
        for (auto lanes = others; lanes != 0; lanes &= lanes - 1)
        {
            const int lane = k + __builtin_ctz (lanes);
            scales[lane] = table (std::abs (peaks[lane]));
        }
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
const Function avx2 = &scalesAvx2;
#else
const Function avx2 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2"));
    if (hasAvx2)
        return avx2;
#endif
    return portable;
}
} // namespace ReleaseScales

} // namespace kolu
