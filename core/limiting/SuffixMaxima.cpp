#include "limiting/SuffixMaxima.h"

#include "simd/SimdLevel.h"
#include "simd/Vectors.h"

#include <algorithm>
#include <utility>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kolu::SuffixMaxima
{
namespace
{
template <typename V>
[[gnu::always_inline]] inline V maximum (V a, V b) noexcept
{
    return a > b ? a : b;
}

// Per position, the largest of the half a vector's levels from there: overlapping loads.
template <typename V>
[[gnu::always_inline]] inline V halfVectorMaxima (const float* from) noexcept
{
    const V pairs = maximum (simd::load<V> (from), simd::load<V> (from + 1));
    if constexpr (simd::lanesOf<V> == 4)
        return pairs;
    else
        return maximum (pairs, maximum (simd::load<V> (from + 2), simd::load<V> (from + 3)));
}

// The upper half of a followed by the lower half of b.
template <typename V, int... i>
[[gnu::always_inline]] inline V upperThenLower (V a, V b, std::integer_sequence<int, i...>) noexcept
{
    return __builtin_shufflevector (a, b, (i + simd::lanesOf<V> / 2)...);
}

// Two vectors at a time from the span's end, with no shuffle on the chain: the maximum from a position to the
// end is the largest of the L levels from there (L lanes) and the maximum L positions on, so per 2L levels the
// chain costs one comparison. The L levels' maxima come from the half-vector maxima at a position and L / 2
// positions on, half from these and half from the next vector's. The span is taken up to a whole number of 2L,
// the levels past its end being 0: reads up to 7L / 2 - 2 levels and writes up to 2L - 1 maxima past its end.
template <typename V>
void suffixMaximaOnVectors (const float* span, float* tail, int spanLength) noexcept
{
    constexpr int lanes = simd::lanesOf<V>;
    static_assert (readPast >= 7 * lanes / 2 - 2 && writePast >= 2 * lanes - 1, "room for a whole step");
    constexpr auto halfOn = std::make_integer_sequence<int, lanes>();
    const int end = (spanLength + 2 * lanes - 1) / (2 * lanes) * (2 * lanes);
    V halvesAfter = halfVectorMaxima<V> (span + end);
    V after{};
    for (int j = end - 2 * lanes; j >= 0; j -= 2 * lanes)
    {
        const V halvesHigh = halfVectorMaxima<V> (span + j + lanes);
        const V halvesLow = halfVectorMaxima<V> (span + j);
        const V high = maximum (halvesHigh, upperThenLower (halvesHigh, halvesAfter, halfOn));
        const V low = maximum (halvesLow, upperThenLower (halvesLow, halvesHigh, halfOn));
        const V highTail = maximum (high, after);
        simd::store (tail + j + lanes, highTail);
        after = maximum (low, highTail);
        simd::store (tail + j, after);
        halvesAfter = halvesLow;
    }
}

void suffixMaximaPlain (const float* span, float* tail, int spanLength) noexcept
{
    float after = 0.0f;
    for (int j = spanLength - 1; j >= 0; --j)
    {
        after = std::max (after, span[j]);
        tail[j] = after;
    }
}

#if defined(__x86_64__)
[[gnu::target ("avx2")]] void suffixMaximaOnEightsAvx2 (const float* span, float* tail, int spanLength) noexcept
{
    suffixMaximaOnVectors<simd::Float8> (span, tail, spanLength);
}
#endif
} // namespace

Function plain() noexcept { return suffixMaximaPlain; }

Function fastest() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return suffixMaximaOnEightsAvx2;
#endif
    return suffixMaximaOnVectors<simd::Float4>;
}
} // namespace kolu::SuffixMaxima
