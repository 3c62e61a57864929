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
#include <utility>
#include <vector>

namespace fast_fir_downsampling_kernel_test
{

using namespace kolu;

namespace
{
constexpr int ratio = 4;
constexpr float untouched = -1234.5f;

// A prototype of random taps: a mix-up of sub-filters, branches or phases cannot hide behind a
// smooth low-pass.
std::vector<double> randomPrototype (int halfLength, std::uint32_t seed)
{
    const auto noise = kolu::test::makeWhiteNoise (static_cast<std::size_t> (2 * ratio * halfLength + 1), 0.1, seed);
    return { noise.begin(), noise.end() };
}

// The four de-interleaved streams of a downsampler, `stride` apart, each with the frames the kernel
// reads before the first output's window; frames() is where the kernel's frames start.
struct Frames
{
    int stride = 0;
    std::vector<float> samples;

    Frames (int numOutputs, int halfLength, std::uint32_t seed)
        : stride (FastFirDownsamplingKernel::framesBefore + numOutputs + 2 * halfLength + ResamplerKernel::readPadding),
          samples (kolu::test::makeWhiteNoise (static_cast<std::size_t> (ratio * stride), 1.0, seed))
    {
    }

    const float* frames() const { return samples.data() + FastFirDownsamplingKernel::framesBefore; }
    double at (int branch, int frame) const { return frames()[branch * stride + frame]; }
};

std::vector<float> run (const FastFirDownsamplingKernel::Taps& taps, FastFirDownsamplingKernel::Carry& carry,
                        const Frames& frames, int first, int numOutputs, unsigned position, std::vector<float> output)
{
    // A work area left as another resampler's call would leave it: nothing of it may reach an output.
    auto work = FastFirDownsamplingKernel::makeWork();
    std::fill (work.begin(), work.end(), std::numeric_limits<float>::quiet_NaN());
    FastFirDownsamplingKernel::sse2 (taps, carry, work, frames.frames() + first, frames.stride, numOutputs, position,
                                     output.data() + first);
    return output;
}

std::vector<float> run (const FastFirDownsamplingKernel::Taps& taps, const Frames& frames, int first, int numOutputs,
                        unsigned position, std::vector<float> output)
{
    FastFirDownsamplingKernel::Carry carry;
    return run (taps, carry, frames, first, numOutputs, position, std::move (output));
}

struct Case
{
    int halfLength;
    int numOutputs;
    unsigned position;
};

// The resampler's long filter and the longest and shortest the kernel takes; counts from one output
// to more than one pass of the kernel (544 outputs), not whole groups and not whole vectors of
// groups; every place in a group for the first output, and a position where the count wraps.
const Case cases[]{
    { 48, 256, 0 },           { 48, 1, 7 },   { 48, 17, 1 }, { 48, 97, 5 },  { 48, 512, 0 },
    { 48, 700, 3 },           { 48, 257, 6 }, { 48, 36, 2 }, { 16, 130, 3 }, { 16, 5, 4 },
    { 48, 513, 0xffffffffu }, { 64, 300, 2 }, { 32, 64, 0 }, { 32, 290, 1 },
};
} // namespace

TEST (FastFirDownsamplingKernel, TakesOnlyWhatItIsWrittenFor)
{
    // A ratio or half length it is not written for leaves its taps empty.
    const auto takes = [] (int r, int halfLength) {
        return !FastFirDownsamplingKernel::makeTaps (randomPrototype (halfLength, 2u), r, halfLength).broadcast.empty();
    };
    EXPECT_TRUE (takes (4, 48));
    EXPECT_TRUE (takes (4, 16));
    EXPECT_FALSE (takes (2, 48));
    EXPECT_FALSE (takes (8, 48));
    EXPECT_FALSE (takes (4, 24)); // sub-filters of whole vectors of groups only
    EXPECT_FALSE (takes (4, 80)); // beyond the kernel's stream buffers
    // The resampler runs it for the long filter at the baseline only.
    EXPECT_EQ (FastFirDownsamplingKernel::fastest (8, 48), nullptr);
    EXPECT_EQ (FastFirDownsamplingKernel::fastest (4, 16), nullptr);
    {
        simd::ThreadLevelLimit baseline (simd::Level::baseline);
        EXPECT_EQ (FastFirDownsamplingKernel::fastest (4, 48), FastFirDownsamplingKernel::sse2);
    }
    if (simd::activeLevel() != simd::Level::baseline)
    {
        EXPECT_EQ (FastFirDownsamplingKernel::fastest (4, 48), nullptr);
    }
}

// Every output is the downsampler's sum in double to within float rounding (relative to the sum of
// its terms' magnitudes: the sub-filters of sums cancel), and nothing past the last output is
// written.
TEST (FastFirDownsamplingKernel, EveryOutputIsTheDirectSum)
{
    if (FastFirDownsamplingKernel::sse2 == nullptr)
        GTEST_SKIP() << "built for x86-64 only";

    double largest = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("half length " + std::to_string (c.halfLength) + ", " + std::to_string (c.numOutputs) +
                      " outputs from position " + std::to_string (c.position));
        const auto prototype = randomPrototype (c.halfLength, 91u + static_cast<std::uint32_t> (c.numOutputs));
        const auto taps = FastFirDownsamplingKernel::makeTaps (prototype, ratio, c.halfLength);
        const Frames frames (c.numOutputs, c.halfLength, 92u);
        const auto output = run (taps, frames, 0, c.numOutputs, c.position,
                                 std::vector<float> (static_cast<std::size_t> (c.numOutputs + 8), untouched));

        // Input i of the window (i <= 2 ratio halfLength) is weighed by the prototype's tap
        // 2 ratio halfLength - i, and lies in branch i % ratio, frame i / ratio.
        const int last = 2 * ratio * c.halfLength;
        for (int k = 0; k < c.numOutputs; ++k)
        {
            double expected = 0.0, magnitude = 0.0;
            for (int i = 0; i <= last; ++i)
            {
                // Only the centre of branch 0 counts: the resampler's filters are zero at the others.
                if (i % ratio == 0 && i != last / 2)
                    continue;
                const double tap = i == last / 2 ? static_cast<double> (taps.centreTap)
                                                 : prototype[static_cast<std::size_t> (last - i)];
                const double term = tap * frames.at (i % ratio, k + i / ratio);
                expected += term;
                magnitude += std::abs (term);
            }
            ASSERT_NEAR (output[static_cast<std::size_t> (k)], expected, 1e-6 * magnitude) << "output " << k;
            largest = std::max (largest, std::abs (output[static_cast<std::size_t> (k)] - expected) / magnitude);
        }
        for (std::size_t slot = static_cast<std::size_t> (c.numOutputs); slot < output.size(); ++slot)
            ASSERT_EQ (output[slot], untouched) << "slot " << slot << " past the outputs";
    }
    std::cout << "largest difference of the fast FIR downsampling kernel from the direct sum, relative to the "
              << "terms' magnitudes: " << largest << "\n";
}

// Outputs are grouped by their place in the stream: a stream split into calls anywhere, starting in any
// place of a group, gives the same samples to the bit as one call, whether a call takes what the
// groups need of their predecessors from the call before or, after a gap, computes it.
TEST (FastFirDownsamplingKernel, HowTheOutputsAreSplitIntoCallsChangesNoSample)
{
    if (FastFirDownsamplingKernel::sse2 == nullptr)
        GTEST_SKIP() << "built for x86-64 only";

    constexpr int numOutputs = 1100;
    const int splits[][8]{ { 1, 2, 3, 5, 7, 11, 13, 1 },
                           { 255, 1, 256, 2, 513, 3, 4, 0 },
                           { 6, 600, 9, 10, 0, 0, 0, 0 },
                           { 4, 4, 8, 16, 129, 127, 0, 0 } };
    for (const int halfLength : { 48, 16 })
    {
        const auto taps = FastFirDownsamplingKernel::makeTaps (randomPrototype (halfLength, 93u), ratio, halfLength);
        const Frames frames (numOutputs, halfLength, 94u);
        const std::vector<float> blank (static_cast<std::size_t> (numOutputs + 8), untouched);
        for (const unsigned start : { 0u, 1u, 2u, 3u, 4294967294u })
        {
            const auto whole = run (taps, frames, 0, numOutputs, start, blank);
            for (const auto& split : splits)
            {
                SCOPED_TRACE ("half length " + std::to_string (halfLength) + ", stream position " +
                              std::to_string (start) + ", calls of " + std::to_string (split[0]) + ", " +
                              std::to_string (split[1]) + ", ...");
                auto inCalls = blank;
                FastFirDownsamplingKernel::Carry carry;
                // The split's lengths in turn (zero lengths skipped) until the outputs run out.
                for (int first = 0, i = 0; first < numOutputs; i = (i + 1) % 8)
                {
                    const int count = std::min (split[i], numOutputs - first);
                    if (count == 0)
                        continue;
                    inCalls = run (taps, carry, frames, first, count, start + static_cast<unsigned> (first), inCalls);
                    first += count;
                }
                ASSERT_EQ (inCalls, whole);
            }

            // Calls after gaps of less and of more than a group, then one that follows.
            FastFirDownsamplingKernel::Carry carry;
            auto withGaps = blank;
            for (const auto& [first, count] :
                 { std::pair{ 0, 100 }, std::pair{ 103, 50 }, std::pair{ 500, 300 }, std::pair{ 800, 300 } })
                withGaps = run (taps, carry, frames, first, count, start + static_cast<unsigned> (first), withGaps);
            for (const auto& [from, to] : { std::pair{ 0, 100 }, std::pair{ 103, 153 }, std::pair{ 500, 1100 } })
                for (int k = from; k < to; ++k)
                    ASSERT_EQ (withGaps[static_cast<std::size_t> (k)], whole[static_cast<std::size_t> (k)])
                        << "output " << k << " from position " << start;
        }
    }
}

} // namespace fast_fir_downsampling_kernel_test
