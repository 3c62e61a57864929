/*
 * Checks that each set of block magnitude passes (the largest magnitude, the smallest magnitude
 * capped at one, and replacing non-finite samples with zero) gives exactly what plain one-by-one
 * loops give. variantsToRun picks the pass sets, signals builds three noise signals, and the test
 * walks every start and length over each signal, comparing bit patterns so that NaN, signed zero
 * and other special values must match too.
 */
#include "meter/BlockMagnitudes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace block_magnitudes_test
{

using namespace kolu;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// passes is a reference to one of BlockMagnitudes' pass sets, so each Variant must not outlive it.
struct Variant
{
    const char* name;
    const BlockMagnitudes::Passes& passes;
};

std::vector<Variant> variantsToRun()
{
    std::vector<Variant> variants{ { "portable", BlockMagnitudes::portable } };
    // The AVX2 set is run on its own only when its largest pass is present and fastest() itself
    // chose it; the portable set always runs, and fastest runs whichever set was chosen.
    if (BlockMagnitudes::avx2.largest != nullptr && &BlockMagnitudes::fastest() == &BlockMagnitudes::avx2)
        variants.push_back ({ "avx2", BlockMagnitudes::avx2 });
    variants.push_back ({ "fastest", BlockMagnitudes::fastest() });
    return variants;
}

// Comparing bit patterns instead of floats makes NaN match NaN and tells -0 from +0, which == on
// floats would not.
std::vector<std::uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (float v : values)
        bits.push_back (std::bit_cast<std::uint32_t> (v));
    return bits;
}

struct Signal
{
    const char* label;
    std::vector<float> samples;
};

// Noise below 1 (a gain signal), noise above it (an overloaded one), and noise with the values a
// careless vector compare gets wrong, each once near the start and in a run at the end.
std::vector<Signal> signals()
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> gain (0.05f, 1.0f), loud (-4.0f, 4.0f);
    std::vector<float> gains (1100), overloaded (1100);
    for (auto& g : gains)
        g = gain (random);
    for (auto& x : overloaded)
        x = loud (random);
    const float specials[] = { nan,
                               -nan,
                               inf,
                               -inf,
                               -0.0f,
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               -1.5f,
                               1.0f };
    auto withSpecials = overloaded;
    for (std::size_t i = 0; i < std::size (specials); ++i)
        withSpecials[i * 37 + 3] = specials[i];
    withSpecials.insert (withSpecials.end(), std::begin (specials), std::end (specials));
    return { { "gains", gains }, { "overloaded", overloaded }, { "with specials", withSpecials } };
}

// The passes as one comparison after another.
float largestOneByOne (const float* x, int n)
{
    // Starting from +0 makes an empty stretch give +0; std::max keeps its first argument when the
    // second is NaN, so NaN samples leave the expected peak unchanged.
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

float smallestOneByOne (const float* x, int n)
{
    // Starting from 1 caps the result at one and makes an empty stretch give 1; as with std::max,
    // a NaN sample never replaces the running minimum.
    float smallest = 1.0f;
    for (int i = 0; i < n; ++i)
        smallest = std::min (smallest, std::abs (x[i]));
    return smallest;
}
} // namespace

// Every variant gives the one-by-one results bit for bit, for stretches that start anywhere and
// end anywhere around its vector widths, NaNs and infinities included.
TEST (BlockMagnitudes, EveryVariantGivesTheOneByOneResults)
{
    const int starts[] = { 0, 1, 3, 8 };
    const int lengths[] = { 0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 64, 100, 1000 };
    for (const auto& variant : variantsToRun())
        for (const auto& signal : signals())
            for (int start : starts)
                for (int length : lengths)
                {
                    // n is cut so that the stretch never runs past the end of the signal.
                    const int n = std::min (length, static_cast<int> (signal.samples.size()) - start);
                    SCOPED_TRACE (std::string (variant.name) + ", " + signal.label + ", " + std::to_string (n) +
                                  " samples from " + std::to_string (start));
                    const float* x = signal.samples.data() + start;
                    EXPECT_EQ (std::bit_cast<std::uint32_t> (variant.passes.largest (x, n)),
                               std::bit_cast<std::uint32_t> (largestOneByOne (x, n)));
                    EXPECT_EQ (std::bit_cast<std::uint32_t> (variant.passes.smallestUpToOne (x, n)),
                               std::bit_cast<std::uint32_t> (smallestOneByOne (x, n)));

                    // Only the stretch changes; every non-finite sample in it becomes +0.
                    auto replaced = signal.samples;
                    // The whole signal is compared, not only the stretch, so a pass that writes
                    // outside its n samples fails.
                    auto expected = signal.samples;
                    for (int i = start; i < start + n; ++i)
                        if (!std::isfinite (expected[static_cast<std::size_t> (i)]))
                            expected[static_cast<std::size_t> (i)] = 0.0f;
                    variant.passes.replaceNonFiniteWithZero (replaced.data() + start, n);
                    EXPECT_EQ (bitsOf (replaced), bitsOf (expected));
                }
}

} // namespace block_magnitudes_test
