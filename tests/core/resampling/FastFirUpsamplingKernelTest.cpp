#include "resampling/FastFirKernels.h"
#include "resampling/ResamplerKernel.h"
#include "simd/SimdLevel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace fast_fir_upsampling_kernel_test
{

using namespace kolu;

namespace
{
constexpr int ratio = 4;
constexpr float untouched = -1234.5f;

// A prototype of random taps: a mix-up of sub-filters or phases cannot hide behind a smooth low-pass.
std::vector<double> randomPrototype (int halfLength, std::uint32_t seed)
{
    const auto noise = kolu::test::makeWhiteNoise (static_cast<std::size_t> (2 * ratio * halfLength + 1), 0.1, seed);
    return { noise.begin(), noise.end() };
}

// A signal with the samples the kernel reads before its start: the kernel's signal is data() + readBefore.
std::vector<float> signalFor (int numOutputs, int halfLength, std::uint32_t seed)
{
    return kolu::test::makeWhiteNoise (static_cast<std::size_t> (FastFirUpsamplingKernel::readBefore + numOutputs +
                                                                 2 * halfLength + ResamplerKernel::readPadding),
                                       1.0, seed);
}

std::vector<float> run (const FastFirUpsamplingKernel::Taps& taps, const std::vector<float>& signal, int first,
                        int numOutputs, unsigned position, std::vector<float> output)
{
    // A work area left as another resampler's call would leave it: nothing of it may reach an output.
    auto work = FastFirUpsamplingKernel::makeWork();
    std::fill (work.begin(), work.end(), std::numeric_limits<float>::quiet_NaN());
    FastFirUpsamplingKernel::sse2 (taps, work, signal.data() + FastFirUpsamplingKernel::readBefore + first, numOutputs,
                                   position, output.data() + first * ratio);
    return output;
}

struct Case
{
    int halfLength;
    int numOutputs;
    unsigned position;
};

// Half lengths of both filters the resampler uses and one between; counts from one output to more
// than one pass of the kernel (1024), not whole groups and not whole vectors of groups; every place
// in a group for the first output, and a position where the count wraps.
const Case cases[]{
    { 48, 256, 0 }, { 48, 1, 7 },  { 48, 17, 1 }, { 48, 97, 2 },  { 48, 512, 4 },           { 48, 1100, 3 },
    { 16, 255, 5 }, { 16, 64, 6 }, { 16, 5, 0 },  { 32, 130, 3 }, { 48, 513, 0xffffffffu }, { 64, 300, 2 },
};
} // namespace

TEST (FastFirUpsamplingKernel, TakesOnlyWhatItIsWrittenFor)
{
    // A ratio or half length it is not written for leaves its taps empty.
    const auto takes = [] (int r, int halfLength)
    { return !FastFirUpsamplingKernel::makeTaps (randomPrototype (halfLength, 1u), r, halfLength).broadcast.empty(); };
    EXPECT_TRUE (takes (4, 48));
    EXPECT_TRUE (takes (4, 16));
    EXPECT_FALSE (takes (2, 48));
    EXPECT_FALSE (takes (8, 48));
    EXPECT_FALSE (takes (4, 18)); // not whole groups
    EXPECT_FALSE (takes (4, 20)); // the centre not in its own output's phase
    EXPECT_FALSE (takes (4, 68)); // beyond the kernel's stream buffers
    // The resampler runs it for the long filter at the baseline only.
    EXPECT_EQ (FastFirUpsamplingKernel::fastest (8, 48), nullptr);
    EXPECT_EQ (FastFirUpsamplingKernel::fastest (4, 16), nullptr);
    {
        simd::ThreadLevelLimit baseline (simd::Level::baseline);
        EXPECT_EQ (FastFirUpsamplingKernel::fastest (4, 48), FastFirUpsamplingKernel::sse2);
    }
    if (simd::activeLevel() != simd::Level::baseline)
    {
        EXPECT_EQ (FastFirUpsamplingKernel::fastest (4, 48), nullptr);
    }
}

// Every branch of every output is its filter's sum in double to within float rounding (relative to the
// sum of its terms' magnitudes: the sub-filters of sums cancel), the centre its one product exactly,
// and nothing past the last output is written.
TEST (FastFirUpsamplingKernel, EveryOutputIsTheDirectSum)
{
    if (FastFirUpsamplingKernel::sse2 == nullptr)
        GTEST_SKIP() << "built for x86-64 only";

    double largest = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("half length " + std::to_string (c.halfLength) + ", " + std::to_string (c.numOutputs) +
                      " outputs from position " + std::to_string (c.position));
        const auto prototype = randomPrototype (c.halfLength, 71u + static_cast<std::uint32_t> (c.numOutputs));
        const auto taps = FastFirUpsamplingKernel::makeTaps (prototype, ratio, c.halfLength);
        const auto signal = signalFor (c.numOutputs, c.halfLength, 72u);
        const auto output = run (taps, signal, 0, c.numOutputs, c.position,
                                 std::vector<float> (static_cast<std::size_t> ((c.numOutputs + 8) * ratio), untouched));

        const float* const x = signal.data() + FastFirUpsamplingKernel::readBefore;
        const int length = 2 * c.halfLength;
        for (int k = 0; k < c.numOutputs; ++k)
        {
            const auto at = [&] (int b) { return output[static_cast<std::size_t> (k * ratio + b)]; };
            ASSERT_EQ (at (0), taps.centreTap * x[k + c.halfLength - 1]) << "centre of output " << k;
            for (int b = 1; b < ratio; ++b)
            {
                double expected = 0.0, magnitude = 0.0;
                for (int t = 0; t < length; ++t)
                {
                    const double tap = static_cast<double> (static_cast<float> (
                        ratio * prototype[static_cast<std::size_t> (b + (length - 1 - t) * ratio)]));
                    expected += tap * x[k + t];
                    magnitude += std::abs (tap * x[k + t]);
                }
                ASSERT_NEAR (at (b), expected, 1e-6 * magnitude) << "branch " << b << " of output " << k;
                largest = std::max (largest, std::abs (at (b) - expected) / magnitude);
            }
        }
        for (std::size_t slot = static_cast<std::size_t> (c.numOutputs * ratio); slot < output.size(); ++slot)
            ASSERT_EQ (output[slot], untouched) << "slot " << slot << " past the outputs";
    }
    std::cout << "largest difference of the fast FIR upsampling kernel from the direct sum, relative to the terms' "
              << "magnitudes: " << largest << "\n";
}

// Outputs are grouped by their place in the stream: a stream split into calls anywhere, starting in any
// place of a group, gives the same samples to the bit as one call.
TEST (FastFirUpsamplingKernel, HowTheOutputsAreSplitIntoCallsChangesNoSample)
{
    if (FastFirUpsamplingKernel::sse2 == nullptr)
        GTEST_SKIP() << "built for x86-64 only";

    constexpr int numOutputs = 1100;
    const int splits[][8]{ { 1, 2, 3, 5, 7, 11, 13, 1 },
                           { 255, 1, 256, 2, 513, 3, 4, 0 },
                           { 6, 600, 9, 10, 0, 0, 0, 0 },
                           { 4, 4, 8, 16, 129, 127, 0, 0 } };
    for (const int halfLength : { 48, 16 })
    {
        const auto taps = FastFirUpsamplingKernel::makeTaps (randomPrototype (halfLength, 81u), ratio, halfLength);
        const auto signal = signalFor (numOutputs, halfLength, 82u);
        const std::vector<float> blank (static_cast<std::size_t> ((numOutputs + 8) * ratio), untouched);
        for (const unsigned start : { 0u, 1u, 2u, 3u, 5u, 7u, 4294967294u })
        {
            const auto whole = run (taps, signal, 0, numOutputs, start, blank);
            for (const auto& split : splits)
            {
                SCOPED_TRACE ("half length " + std::to_string (halfLength) + ", stream position " +
                              std::to_string (start) + ", calls of " + std::to_string (split[0]) + ", " +
                              std::to_string (split[1]) + ", ...");
                auto inCalls = blank;
                // The split's lengths in turn (zero lengths skipped) until the outputs run out.
                for (int first = 0, i = 0; first < numOutputs; i = (i + 1) % 8)
                {
                    const int count = std::min (split[i], numOutputs - first);
                    if (count == 0)
                        continue;
                    inCalls = run (taps, signal, first, count, start + static_cast<unsigned> (first), inCalls);
                    first += count;
                }
                ASSERT_EQ (inCalls, whole);
            }
        }
    }
}

} // namespace fast_fir_upsampling_kernel_test
