#include "resampling/MirroredDownsamplingKernel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace mirrored_downsampling_kernel_test
{

using namespace kolu;

namespace
{
using Function = MirroredDownsamplingKernel::Function;
using MirroredDownsamplingKernel::Pair;

// Every variant this build has that this processor runs: the portable one always, the AVX2 and
// AVX-512 ones where the processor has them.
std::vector<std::pair<const char*, Function>> runnableVariants()
{
    std::vector<std::pair<const char*, Function>> variants;
    const auto& all = MirroredDownsamplingKernel::variants;
    for (const auto& [name, kernel] : { std::pair{ "portable", all.portable }, std::pair{ "avx2Fma", all.avx2Fma },
                                        std::pair{ "avx512", all.avx512 } })
        if (simd::runsAtActiveLevel (kernel, all.portable, all.avx2Fma, all.avx512))
            variants.emplace_back (name, kernel);
    return variants;
}

// Pairs over streams of noise laid out with room for the mirrors' reach behind them and the
// kernels' padding ahead, as the downsampler's streams are.
struct Fixture
{
    static constexpr int maxPairs = 8;
    static constexpr int maxTaps = 140;
    static constexpr int maxOutputs = 300;
    static constexpr int streamLength = 2 * maxTaps + maxOutputs + ResamplerKernel::readPadding;

    std::vector<float> taps = kolu::test::makeWhiteNoise (maxPairs * maxTaps, 0.2, 51);
    std::vector<float> streams =
        kolu::test::makeWhiteNoise (static_cast<std::size_t> ((2 * maxPairs + 1) * streamLength), 1.0, 52);
    float centreTap = 0.37f;

    const float* centre() const { return streams.data() + 2 * maxPairs * streamLength + maxTaps; }

    std::vector<Pair> pairs (int numPairs, int numTaps) const
    {
        std::vector<Pair> made;
        for (int s = 0; s < numPairs; ++s)
            made.push_back ({ taps.data() + s * maxTaps, numTaps, streams.data() + 2 * s * streamLength + maxTaps,
                              streams.data() + (2 * s + 1) * streamLength + maxTaps });
        return made;
    }
};

// Output k in double, and the sum of the terms' magnitudes, for a tolerance in float rounding.
std::pair<double, double> directSum (float centreTap, const float* centre, const std::vector<Pair>& pairs, int k)
{
    double sum = static_cast<double> (centreTap) * centre[k];
    double magnitude = std::abs (sum);
    for (const auto& pair : pairs)
        for (int j = 0; j < pair.numTaps; ++j)
        {
            const double term = static_cast<double> (pair.taps[j]) *
                                (static_cast<double> (pair.signal[k + j]) + static_cast<double> (pair.mirror[k - j]));
            sum += term;
            magnitude += std::abs (static_cast<double> (pair.taps[j])) *
                         (std::abs (pair.signal[k + j]) + std::abs (pair.mirror[k - j]));
        }
    return { sum, magnitude };
}

struct Case
{
    int numPairs, numTaps, numOutputs;
};

// Tap counts of the resamplers' pairs (96 and 48, 32 and 16), counts below and around the residue
// stride, more taps than one run takes at once (over 128), none; output counts around the block
// lengths (32 and 64).
const Case cases[]{ { 1, 96, 1 },  { 1, 48, 31 },  { 2, 96, 32 },  { 1, 96, 33 },  { 3, 48, 63 },  { 1, 32, 64 },
                    { 2, 16, 65 }, { 1, 7, 40 },   { 1, 1, 17 },   { 4, 9, 129 },  { 1, 97, 100 }, { 2, 0, 20 },
                    { 0, 5, 70 },  { 1, 140, 96 }, { 8, 13, 300 }, { 2, 96, 256 }, { 7, 48, 255 } };
} // namespace

// Every output of every variant is the direct sum to within float rounding, and nothing after the
// last output is written.
TEST (MirroredDownsamplingKernel, EveryVariantMatchesTheDirectSum)
{
    const Fixture fixture;
    constexpr float untouched = -1234.5f;
    for (const auto& [name, kernel] : runnableVariants())
    {
        double largest = 0.0; // relative to the sum of the terms' magnitudes
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (name) + ": " + std::to_string (c.numPairs) + " pairs of " +
                          std::to_string (c.numTaps) + " taps, " + std::to_string (c.numOutputs) + " outputs");
            const auto pairs = fixture.pairs (c.numPairs, c.numTaps);
            std::vector<float> output (static_cast<std::size_t> (c.numOutputs + 80), untouched);
            kernel (fixture.centreTap, fixture.centre(), pairs.data(), c.numPairs, c.numOutputs, output.data());

            for (int k = 0; k < static_cast<int> (output.size()); ++k)
            {
                if (k >= c.numOutputs)
                {
                    ASSERT_EQ (output[static_cast<std::size_t> (k)], untouched) << "slot " << k;
                    continue;
                }
                const auto [expected, magnitude] = directSum (fixture.centreTap, fixture.centre(), pairs, k);
                ASSERT_NEAR (output[static_cast<std::size_t> (k)], expected, 1e-6 * magnitude + 1e-30)
                    << "output " << k;
                largest = std::max (largest, std::abs (output[static_cast<std::size_t> (k)] - expected) / magnitude);
            }
        }
        std::cout << "largest difference of the " << name << " downsampling kernel from the direct sum, relative "
                  << "to the terms' magnitudes: " << largest << "\n";
    }
}

// Each output sums its terms in one order: a call's outputs do not depend on where the call
// starts or how many outputs it makes, and the variants with fused multiply-add give the same
// samples.
TEST (MirroredDownsamplingKernel, OutputsDoNotDependOnTheCallOrTheFusedVariant)
{
    const Fixture fixture;
    std::vector<std::pair<const char*, Function>> fused;
    for (const auto& variant : runnableVariants())
        if (variant.second != MirroredDownsamplingKernel::variants.portable)
            fused.push_back (variant);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.numPairs) + " pairs of " + std::to_string (c.numTaps) + " taps, " +
                      std::to_string (c.numOutputs) + " outputs");
        const auto pairs = fixture.pairs (c.numPairs, c.numTaps);
        std::vector<float> reference;
        for (const auto& [name, kernel] : runnableVariants())
        {
            SCOPED_TRACE (name);
            std::vector<float> whole (static_cast<std::size_t> (c.numOutputs));
            kernel (fixture.centreTap, fixture.centre(), pairs.data(), c.numPairs, c.numOutputs, whole.data());

            // The same outputs from calls of 13 outputs that start wherever the last one ended.
            std::vector<float> pieces (whole.size());
            for (int first = 0; first < c.numOutputs; first += 13)
            {
                auto shifted = pairs;
                for (auto& pair : shifted)
                {
                    pair.signal += first;
                    pair.mirror += first;
                }
                kernel (fixture.centreTap, fixture.centre() + first, shifted.data(), c.numPairs,
                        std::min (13, c.numOutputs - first), pieces.data() + first);
            }
            EXPECT_EQ (pieces, whole);

            if (kernel == MirroredDownsamplingKernel::variants.portable)
                continue;
            if (reference.empty())
                reference = whole;
            else
                EXPECT_EQ (whole, reference) << "differs from " << fused.front().first;
        }
    }
}

} // namespace mirrored_downsampling_kernel_test
