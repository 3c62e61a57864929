#include "buffers/DelayRingPass.h"

#include "simd/SimdLevel.h"

namespace kolu
{

namespace
{
// Every input sample is read before its place is written (the output never runs ahead of the input),
// so the iterations carry no dependence that stops them running side by side in vectors.
[[gnu::always_inline]] inline void passThroughRingLoop (double* __restrict ring, const float* input, float* output,
                                                        int count) noexcept
{
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int k = 0; k < count; ++k)
    {
        const double oldest = ring[k];
        ring[k] = input[k];
        output[k] = static_cast<float> (oldest);
    }
}

#if defined(__x86_64__)
// Only the instruction set differs from the portable pass: in bypass the limiting chain's two delay
// lines were a fifth of the metering core's time, and twice as many conversions per instruction
// take a good part of that away.
[[gnu::target ("avx2")]] void passThroughRingAvx2 (double* ring, const float* input, float* output, int count) noexcept
{
    passThroughRingLoop (ring, input, output, count);
}
#endif
} // namespace

namespace DelayRingPass
{
void portable (double* ring, const float* input, float* output, int count) noexcept
{
    passThroughRingLoop (ring, input, output, count);
}

#if defined(__x86_64__)
const Function avx2 = &passThroughRingAvx2;
#else
const Function avx2 = nullptr;
#endif

Function fastest() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return avx2;
#endif
    return portable;
}
} // namespace DelayRingPass

} // namespace kolu
