#include "resampling/ResamplerKernel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kolu;

namespace
{
// Every kernel this build has, runnable on this processor: the portable one always, the AVX2
// one where the processor has it. The portable one is what a processor without AVX2 runs.
std::vector<std::pair<const char*, ResamplerKernel::Function>> runnableKernels()
{
    std::vector<std::pair<const char*, ResamplerKernel::Function>> kernels{ { "portable",
                                                                              &ResamplerKernel::portable } };
    if (ResamplerKernel::avx2Fma != nullptr && ResamplerKernel::fastest() == ResamplerKernel::avx2Fma)
        kernels.emplace_back ("avx2Fma", ResamplerKernel::avx2Fma);
    return kernels;
}
} // namespace

// Output counts around the block lengths (32 and 64), strides of the interleaved upsampler
// output, several segments as in the downsampler: every output is the direct sum to within
// float rounding, and nothing outside the outputs' own slots is written.
TEST (ResamplerKernel, EveryKernelMatchesTheDirectSum)
{
    struct Case
    {
        int numSegments, numTaps, numOutputs, stride;
    };
    const Case cases[]{ { 1, 97, 1, 1 }, { 1, 96, 31, 4 }, { 1, 33, 32, 8 },  { 1, 1, 33, 4 },   { 1, 96, 64, 1 },
                        { 1, 5, 65, 2 }, { 4, 97, 63, 1 }, { 8, 24, 129, 1 }, { 16, 7, 256, 1 }, { 2, 0, 40, 1 } };
    constexpr int maxSegments = 16;
    const auto taps = kolu::test::makeWhiteNoise (maxSegments * 97, 0.2, 21);
    const auto signal = kolu::test::makeWhiteNoise (
        static_cast<std::size_t> (maxSegments * (256 + 97 + ResamplerKernel::readPadding)), 1.0, 22);
    constexpr float untouched = -1234.5f;

    for (const auto& [name, kernel] : runnableKernels())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ": " + std::to_string (c.numSegments) + " segments of " +
                          std::to_string (c.numTaps) + " taps, " + std::to_string (c.numOutputs) + " outputs, stride " +
                          std::to_string (c.stride));
            const int signalStride = c.numOutputs + c.numTaps + ResamplerKernel::readPadding;
            std::vector<ResamplerKernel::Segment> segments;
            for (int s = 0; s < c.numSegments; ++s)
                segments.push_back ({ taps.data() + s * c.numTaps, c.numTaps, signal.data() + s * signalStride });

            std::vector<float> output (static_cast<std::size_t> (c.numOutputs * c.stride + 8), untouched);
            kernel (segments.data(), c.numSegments, c.numOutputs, output.data(), c.stride);

            for (int k = 0; k < static_cast<int> (output.size()); ++k)
            {
                const bool isOutput = k % c.stride == 0 && k / c.stride < c.numOutputs;
                if (!isOutput)
                {
                    ASSERT_EQ (output[static_cast<std::size_t> (k)], untouched) << "slot " << k;
                    continue;
                }
                double expected = 0.0, magnitude = 0.0;
                for (const auto& segment : segments)
                    for (int j = 0; j < segment.numTaps; ++j)
                    {
                        const double term = static_cast<double> (segment.taps[j]) * segment.signal[k / c.stride + j];
                        expected += term;
                        magnitude += std::abs (term);
                    }
                ASSERT_NEAR (output[static_cast<std::size_t> (k)], expected, 1e-6 * magnitude + 1e-30)
                    << "output " << k / c.stride;
            }
        }
}
