#include "resampling/MirroredUpsamplingKernel.h"
#include "resampling/ResamplerKernel.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace mirrored_upsampling_kernel_test
{

using namespace kolu;

namespace
{
struct Variant
{
    const char* name;
    MirroredUpsamplingKernel::Function function;
    bool fused;
};

// Every variant this build has that this processor runs.
std::vector<Variant> runnableVariants()
{
    const auto& all = MirroredUpsamplingKernel::variants;
    std::vector<Variant> variants{ { "portable", all.portable, false } };
    if (simd::runsAtActiveLevel (all.avx2Fma, all.portable, all.avx2Fma, all.avx512))
        variants.push_back ({ "avx2Fma", all.avx2Fma, true });
    if (simd::runsAtActiveLevel (all.avx512, all.portable, all.avx2Fma, all.avx512))
        variants.push_back ({ "avx512", all.avx512, true });
    return variants;
}

struct Case
{
    int numPairs;    // pairs with difference taps
    bool withSelf;   // and one without
    bool withCentre; // and the branch on the input samples
    int halfLength;  // h
    int numOutputs;
    int outputStride; // the ratio, or more to leave slots untouched
};

// Block lengths of the variants are 8 to 64 outputs: counts around them; every branch of a ratio
// in order (stored interleaved where the variant can) and other layouts (stored a sample at a time);
// half lengths up to 64 and one beyond (the plain variant broadcasts the taps of up to 64 once per call).
// The self-mirrored branch alone (ratio 2), where the plain variant slides windows over every fourth
// tap, with remainders of one tap to several rounds of windows (half lengths 5, 16, 23 and 48).
const Case cases[]{
    { 1, true, true, 48, 256, 4 },  { 1, true, true, 48, 97, 4 },   { 0, true, true, 16, 255, 2 },
    { 3, true, true, 16, 129, 8 },  { 3, true, true, 48, 64, 8 },   { 1, true, true, 3, 1, 4 },
    { 2, false, true, 48, 200, 5 }, { 2, true, false, 16, 63, 6 },  { 3, false, false, 48, 33, 7 },
    { 1, false, true, 1, 17, 3 },   { 1, true, false, 48, 130, 4 }, { 1, true, true, 48, 128, 5 },
    { 0, true, false, 5, 40, 2 },   { 2, true, true, 7, 65, 6 },    { 1, false, true, 16, 130, 3 },
    { 3, false, true, 16, 100, 7 }, { 1, true, true, 70, 90, 4 },   { 0, true, true, 48, 200, 2 },
    { 0, true, false, 23, 37, 3 },
};

// The slots a case writes: for branch 0 (the centre), then each pair's branch and mirror branch,
// then the self-mirrored branch. Pairs are laid out as an upsampler lays out ratio = stride.
std::vector<MirroredUpsamplingKernel::Pair> pairsFor (const Case& c, const std::vector<float>& taps)
{
    std::vector<MirroredUpsamplingKernel::Pair> pairs;
    const int ratio = 2 * c.numPairs + (c.withSelf ? 2 : 1);
    for (int f = 0; f < c.numPairs + (c.withSelf ? 1 : 0); ++f)
    {
        const bool self = f == c.numPairs;
        pairs.push_back ({ taps.data() + 2 * f * c.halfLength,
                           self ? nullptr : taps.data() + (2 * f + 1) * c.halfLength, f + 1, ratio - 1 - f });
    }
    return pairs;
}

std::vector<float> run (MirroredUpsamplingKernel::Function function, const Case& c, const std::vector<float>& taps,
                        const float* centreTap, const std::vector<float>& signal, float untouched)
{
    const auto pairs = pairsFor (c, taps);
    std::vector<float> output (static_cast<std::size_t> (c.numOutputs * c.outputStride + 8), untouched);
    function (pairs.data(), static_cast<int> (pairs.size()), c.withCentre ? centreTap : nullptr, c.halfLength,
              signal.data(), c.numOutputs, output.data(), c.outputStride);
    return output;
}

std::string describe (const Case& c)
{
    return std::to_string (c.numPairs) + " pairs" + (c.withSelf ? " + self" : "") + (c.withCentre ? " + centre" : "") +
           ", h " + std::to_string (c.halfLength) + ", " + std::to_string (c.numOutputs) + " outputs, stride " +
           std::to_string (c.outputStride);
}
} // namespace

// Every output is S + D or S - D of the sums and differences of its window's mirrored samples,
// computed in double, to within float rounding; nothing outside the outputs' own slots is written.
TEST (MirroredUpsamplingKernel, EveryVariantMatchesTheDirectSum)
{
    const auto taps = kolu::test::makeWhiteNoise (8 * 48, 0.2, 51);
    const float centreTap = 0.987654f;
    const auto signal = kolu::test::makeWhiteNoise (256 + 96 + ResamplerKernel::readPadding, 1.0, 52);
    constexpr float untouched = -1234.5f;

    for (const auto& variant : runnableVariants())
    {
        double largest = 0.0; // relative to the sum of the terms' magnitudes
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (variant.name) + ": " + describe (c));
            const auto pairs = pairsFor (c, taps);
            const auto output = run (variant.function, c, taps, &centreTap, signal, untouched);

            // What each slot of an output frame holds: the sum with sign +1 or -1 of the
            // difference of pair f, -1 for the centre, or nothing.
            std::vector<std::pair<int, int>> slots (static_cast<std::size_t> (c.outputStride), { -2, 0 });
            if (c.withCentre)
                slots[0] = { -1, 0 };
            for (int f = 0; f < static_cast<int> (pairs.size()); ++f)
            {
                slots[static_cast<std::size_t> (pairs[(std::size_t) f].branch)] = { f, +1 };
                if (pairs[(std::size_t) f].differenceTaps != nullptr)
                    slots[static_cast<std::size_t> (pairs[(std::size_t) f].mirrorBranch)] = { f, -1 };
            }

            for (int slot = 0; slot < static_cast<int> (output.size()); ++slot)
            {
                const int k = slot / c.outputStride;
                const auto [f, sign] =
                    k < c.numOutputs ? slots[static_cast<std::size_t> (slot % c.outputStride)] : std::pair{ -2, 0 };
                const float actual = output[static_cast<std::size_t> (slot)];
                if (f == -2)
                {
                    ASSERT_EQ (actual, untouched) << "slot " << slot;
                    continue;
                }
                const float* const x = signal.data() + k;
                if (f == -1)
                {
                    ASSERT_EQ (actual, centreTap * x[c.halfLength - 1]) << "centre of output " << k;
                    continue;
                }
                const auto& pair = pairs[static_cast<std::size_t> (f)];
                double expected = 0.0, magnitude = 0.0;
                for (int j = 0; j < c.halfLength; ++j)
                {
                    const double left = x[j], right = x[2 * c.halfLength - 1 - j];
                    expected += pair.sumTaps[j] * (left + right);
                    magnitude += std::abs (pair.sumTaps[j]) * (std::abs (left) + std::abs (right));
                    if (pair.differenceTaps != nullptr)
                    {
                        expected += sign * pair.differenceTaps[j] * (left - right);
                        magnitude += std::abs (pair.differenceTaps[j]) * (std::abs (left) + std::abs (right));
                    }
                }
                ASSERT_NEAR (actual, expected, 1e-6 * magnitude + 1e-30) << "output " << k << ", slot " << slot;
                largest = std::max (largest, std::abs (actual - expected) / magnitude);
            }
        }
        std::cout << "largest difference of the " << variant.name << " upsampling kernel from the direct sum, "
                  << "relative to the terms' magnitudes: " << largest << "\n";
    }
}

// One summation order per output: the variants with fused multiply-adds give the same bits, and a
// call stored interleaved in registers gives the same bits as one stored a sample at a time.
TEST (MirroredUpsamplingKernel, VariantsAndStoresAgreeToTheBit)
{
    const auto taps = kolu::test::makeWhiteNoise (8 * 48, 0.2, 61);
    const float centreTap = 1.0312f;
    const auto signal = kolu::test::makeWhiteNoise (256 + 96 + ResamplerKernel::readPadding, 1.0, 62);
    constexpr float untouched = -1234.5f;
    const auto variants = runnableVariants();

    for (const auto& variant : variants)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (variant.name) + ": " + describe (c));
            const auto output = run (variant.function, c, taps, &centreTap, signal, untouched);
            if (variant.fused && variant.function != variants.back().function)
            {
                EXPECT_EQ (output, run (variants.back().function, c, taps, &centreTap, signal, untouched))
                    << "against " << variants.back().name;
            }

            // The same outputs one slot further apart are never stored interleaved.
            Case spread = c;
            spread.outputStride = c.outputStride + 1;
            const auto apart = run (variant.function, spread, taps, &centreTap, signal, untouched);
            for (int k = 0; k < c.numOutputs; ++k)
                for (int slot = 0; slot < c.outputStride; ++slot)
                    ASSERT_EQ (output[static_cast<std::size_t> (k * c.outputStride + slot)],
                               apart[static_cast<std::size_t> (k * spread.outputStride + slot)])
                        << "output " << k << ", slot " << slot;
        }
}

} // namespace mirrored_upsampling_kernel_test
