#include "resampling/MirroredDownsamplingKernel.h"
#include "resampling/MirroredUpsamplingKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plain_resampling_kernels_test
{

using namespace kolu;

namespace
{
// Inputs from integer arithmetic alone, the same on every processor: a linear congruential generator's numbers
// in (-1, 1), six decimal places.
struct Numbers
{
    std::uint64_t state = 12345;

    float next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float> (static_cast<std::int32_t> (state >> 33) % 1000000) / 1000000.0f;
    }

    std::vector<float> make (std::size_t count, float scale = 1.0f)
    {
        std::vector<float> made (count);
        for (auto& x : made)
            x = next() * scale;
        return made;
    }
};

// FNV-1a over the outputs' bits.
constexpr std::uint64_t hashStart = 1469598103934665603ull;
std::uint64_t hashOf (const std::vector<float>& outputs, std::uint64_t hash)
{
    for (const float x : outputs)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &x, sizeof (bits));
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

// The checksums below are those of the plain twins on x86-64 (whose baseline has no fused multiply-add), where they
// were first taken. Every processor's plain twins compute the same bits: on 64-bit ARM, which fuses a * b + c
// wherever the compiler may contract, the kernels are built without contraction (core/CMakeLists.txt). A change to
// the kernels' order of sums changes the checksums on every processor alike, and then they are taken anew.
TEST (PlainResamplingKernels, DownsamplerComputesTheSameBitsOnEveryProcessor)
{
    Numbers numbers;
    std::uint64_t hash = hashStart;
    for (const int numTaps : { 5, 17, 40, 96 })
        for (const int numPairs : { 1, 3, 7 })
        {
            constexpr int numOutputs = 300;
            constexpr int padding = 256;
            const auto length = static_cast<std::size_t> (numOutputs + numTaps + padding);
            std::vector<std::vector<float>> taps, signals, mirrors;
            std::vector<MirroredDownsamplingKernel::Pair> pairs;
            for (int s = 0; s < numPairs; ++s)
            {
                taps.push_back (numbers.make (static_cast<std::size_t> (numTaps), 0.2f));
                signals.push_back (numbers.make (length));
                mirrors.push_back (numbers.make (length));
            }
            for (int s = 0; s < numPairs; ++s)
                pairs.push_back ({ taps[s].data(), numTaps, signals[s].data(), mirrors[s].data() + numTaps });
            const auto centre = numbers.make (static_cast<std::size_t> (numOutputs + padding));
            std::vector<float> outputs (numOutputs);
            MirroredDownsamplingKernel::variants.portable (0.37f, centre.data(), pairs.data(), numPairs, numOutputs,
                                                           outputs.data());
            hash = hashOf (outputs, hash);
        }
    EXPECT_EQ (hash, 0xfb1b597a2184b44bull);
}

TEST (PlainResamplingKernels, UpsamplerComputesTheSameBitsOnEveryProcessor)
{
    Numbers numbers;
    std::uint64_t hash = hashStart;
    for (const int halfLength : { 8, 24, 48, 64 })
    {
        constexpr int numOutputs = 200;
        constexpr int ratio = 8;
        constexpr int padding = 256;
        std::vector<std::vector<float>> sumTaps, differenceTaps;
        for (int p = 0; p < 4; ++p)
            sumTaps.push_back (numbers.make (static_cast<std::size_t> (halfLength), 0.3f));
        for (int p = 0; p < 3; ++p)
            differenceTaps.push_back (numbers.make (static_cast<std::size_t> (halfLength), 0.3f));
        // Three mirrored pairs of branches and the branch half-way, its own mirror image.
        const std::vector<MirroredUpsamplingKernel::Pair> pairs{ { sumTaps[0].data(), differenceTaps[0].data(), 1, 7 },
                                                                 { sumTaps[1].data(), differenceTaps[1].data(), 2, 6 },
                                                                 { sumTaps[2].data(), differenceTaps[2].data(), 3, 5 },
                                                                 { sumTaps[3].data(), nullptr, 4, 4 } };
        const auto signal = numbers.make (static_cast<std::size_t> (numOutputs + 2 * halfLength + padding));
        const float centreTap = 0.81f;
        std::vector<float> outputs (numOutputs * ratio);
        MirroredUpsamplingKernel::variants.portable (pairs.data(), 4, &centreTap, halfLength, signal.data(), numOutputs,
                                                     outputs.data(), ratio);
        hash = hashOf (outputs, hash);
        // The first pair alone, without the branch on the input samples.
        MirroredUpsamplingKernel::variants.portable (pairs.data(), 1, nullptr, halfLength, signal.data(), numOutputs,
                                                     outputs.data(), ratio);
        hash = hashOf (outputs, hash);
    }
    EXPECT_EQ (hash, 0x354e0db6b7e7c01full);
}
} // namespace

} // namespace plain_resampling_kernels_test
