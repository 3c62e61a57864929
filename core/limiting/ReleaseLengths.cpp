/*
 * Works out release lengths for a block: a portable pass that applies lengthOf sample by sample
 * and, on x86-64, an AVX2 pass that handles four samples per step through the shared four-lane
 * helpers. fastest picks between them by instruction-set level.
 */
#include "limiting/ReleaseLengths.h"

#include "simd/LevelChoice.h"

#if defined(__x86_64__)
#include "limiting/ReleaseLengthsOfFour.h"

#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
#if defined(__x86_64__)
[[gnu::target ("avx2")]] void lengthsAvx2 (const std::int32_t* scales, const float* periods, std::int64_t* lengths,
                                           int count, float reactivity) noexcept
{
    int k = 0;
    // longestSamples, 1e15, lies below 2^51 (about 2.25e15), so every clamped and truncated lane
    // is within the range wholeAsIntegers handles.
    for (; k + 4 <= count; k += 4)
        _mm256_storeu_si256 (
            reinterpret_cast<__m256i*> (lengths + k),
            ReleaseLengths::wholeAsIntegers (ReleaseLengths::wholeLengthsOfFour (scales + k, periods + k, reactivity)));
    // The zero to three samples left when count is not a multiple of four, e.g. the last two of
    // ten.
    for (; k < count; ++k)
        lengths[k] = ReleaseLengths::lengthOf (scales[k], periods[k], reactivity);
}
#endif
} // namespace

namespace ReleaseLengths
{
void portable (const std::int32_t* scales, const float* periods, std::int64_t* lengths, int count,
               float reactivity) noexcept
{
    for (int k = 0; k < count; ++k)
        lengths[k] = lengthOf (scales[k], periods[k], reactivity);
}

#if defined(__x86_64__)
const Function avx2 = &lengthsAvx2;
#else
const Function avx2 = nullptr;
#endif

Function fastest() noexcept { return simd::fastestOf<Function> (portable, avx2, nullptr); }
} // namespace ReleaseLengths

} // namespace kolu
