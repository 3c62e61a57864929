#include "resampling/ResamplerKernel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kolu;

namespace
{
// Every kernel set this build has that this processor runs: the portable one always, the AVX2
// and AVX-512 ones where the processor has them. The portable one is what a processor without
// AVX2 runs.
std::vector<std::pair<const char*, const ResamplerKernel::Kernels*>> runnableKernels()
{
    std::vector<std::pair<const char*, const ResamplerKernel::Kernels*>> kernels;
    for (const auto& [name, set] :
         { std::pair{ "portable", &ResamplerKernel::portable }, std::pair{ "avx2Fma", &ResamplerKernel::avx2Fma },
           std::pair{ "avx512", &ResamplerKernel::avx512 } })
        if (ResamplerKernel::runsOnThisProcessor (*set))
            kernels.emplace_back (name, set);
    return kernels;
}

// The sum of taps[j] * signal[j] and of the terms' magnitudes, for a tolerance in float rounding.
std::pair<double, double> directSum (const float* taps, int numTaps, const float* signal)
{
    double sum = 0.0, magnitude = 0.0;
    for (int j = 0; j < numTaps; ++j)
    {
        const double term = static_cast<double> (taps[j]) * signal[j];
        sum += term;
        magnitude += std::abs (term);
    }
    return { sum, magnitude };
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
    const Case cases[]{ { 1, 97, 1, 1 },   { 1, 96, 31, 4 },  { 1, 33, 32, 8 },   { 1, 1, 33, 4 },   { 1, 96, 64, 1 },
                        { 1, 5, 65, 2 },   { 4, 97, 63, 1 },  { 8, 24, 129, 1 },  { 16, 7, 256, 1 }, { 2, 0, 40, 1 },
                        { 4, 97, 256, 1 }, { 3, 96, 128, 1 }, { 2, 112, 200, 1 }, { 5, 17, 77, 1 } };
    constexpr int maxSegments = 16;
    const auto taps = kolu::test::makeWhiteNoise (maxSegments * 97, 0.2, 21);
    const auto signal = kolu::test::makeWhiteNoise (
        static_cast<std::size_t> (maxSegments * (256 + 97 + ResamplerKernel::readPadding)), 1.0, 22);
    constexpr float untouched = -1234.5f;

    for (const auto& [name, kernels] : runnableKernels())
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
            kernels->segments (segments.data(), c.numSegments, c.numOutputs, output.data(), c.stride);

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
                {
                    const auto [sum, size] = directSum (segment.taps, segment.numTaps, segment.signal + k / c.stride);
                    expected += sum;
                    magnitude += size;
                }
                ASSERT_NEAR (output[static_cast<std::size_t> (k)], expected, 1e-6 * magnitude + 1e-30)
                    << "output " << k / c.stride;
            }
        }
}

// Several filters over one signal, as the branches of an upsampler run: every filter count the
// kernels take, block lengths of every width around the output counts, strides that interleave
// the filters' outputs. Every output is the direct sum to within float rounding, and nothing
// outside the outputs' own slots is written.
TEST (ResamplerKernel, EveryFilterKernelMatchesTheDirectSum)
{
    struct Case
    {
        int numFilters, numTaps, numOutputs, stride;
    };
    const Case cases[]{ { 1, 97, 1, 1 },   { 1, 1, 256, 4 }, { 1, 96, 129, 2 }, { 2, 96, 127, 3 },
                        { 3, 96, 256, 4 }, { 3, 7, 25, 4 },  { 4, 96, 256, 5 }, { 4, 33, 63, 8 },
                        { 4, 97, 65, 4 },  { 3, 0, 40, 4 },  { 2, 3, 17, 2 },   { 4, 1, 9, 4 } };
    constexpr int maxFilters = ResamplerKernel::maxFilters;
    const auto taps = kolu::test::makeWhiteNoise (maxFilters * 97, 0.2, 31);
    const auto signal = kolu::test::makeWhiteNoise (256 + 97 + ResamplerKernel::readPadding, 1.0, 32);
    constexpr float untouched = -1234.5f;

    for (const auto& [name, kernels] : runnableKernels())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ": " + std::to_string (c.numFilters) + " filters of " +
                          std::to_string (c.numTaps) + " taps, " + std::to_string (c.numOutputs) + " outputs, stride " +
                          std::to_string (c.stride));
            std::vector<const float*> filterTaps;
            for (int f = 0; f < c.numFilters; ++f)
                filterTaps.push_back (taps.data() + f * 97);

            std::vector<float> output (static_cast<std::size_t> (c.numOutputs * c.stride + 8), untouched);
            kernels->filters (filterTaps.data(), c.numFilters, c.numTaps, signal.data(), c.numOutputs, output.data(),
                              c.stride);

            for (int slot = 0; slot < static_cast<int> (output.size()); ++slot)
            {
                const int k = slot / c.stride;
                const int f = slot % c.stride;
                if (k >= c.numOutputs || f >= c.numFilters)
                {
                    ASSERT_EQ (output[static_cast<std::size_t> (slot)], untouched) << "slot " << slot;
                    continue;
                }
                const auto [expected, magnitude] =
                    directSum (filterTaps[(std::size_t) f], c.numTaps, signal.data() + k);
                ASSERT_NEAR (output[static_cast<std::size_t> (slot)], expected, 1e-6 * magnitude + 1e-30)
                    << "output " << k << " of filter " << f;
            }
        }
}

// Frames of every ratio the resamplers take split into one stream per position in the frame, for
// frame counts around every vector length: each stream holds exactly its samples, and nothing
// past the last frame of a stream is written.
TEST (ResamplerKernel, DeinterleaveSplitsFramesIntoOneStreamPerPosition)
{
    constexpr int maxFrames = 70;
    constexpr int phaseStride = maxFrames + 3;
    constexpr float untouched = -1234.5f;
    const auto source = kolu::test::makeWhiteNoise (maxFrames * 16, 1.0, 41);

    for (const auto& [name, kernels] : runnableKernels())
        for (int ratio = 1; ratio <= 16; ++ratio)
            for (int numFrames : { 0, 1, 3, 4, 7, 8, 15, 16, 17, 33, 64, 70 })
            {
                SCOPED_TRACE (std::string (name) + ": ratio " + std::to_string (ratio) + ", " +
                              std::to_string (numFrames) + " frames");
                std::vector<float> phases (static_cast<std::size_t> (ratio * phaseStride), untouched);
                kernels->deinterleave (source.data(), numFrames, ratio, phases.data(), phaseStride);
                for (int p = 0; p < ratio; ++p)
                    for (int u = 0; u < phaseStride; ++u)
                    {
                        const float expected =
                            u < numFrames ? source[static_cast<std::size_t> (u * ratio + p)] : untouched;
                        ASSERT_EQ (phases[static_cast<std::size_t> (p * phaseStride + u)], expected)
                            << "position " << p << ", frame " << u;
                    }
            }
}
