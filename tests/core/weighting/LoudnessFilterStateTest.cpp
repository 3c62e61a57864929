/*
 * These typed tests run the same checks on both the K-weighting and Leq(M) filters. The fixture
 * holds 0.1 s of noise for the left channel and a 440 Hz sine for the right, at 48 kHz. run()
 * filters copies of them in a repeating pattern of block sizes. Each test drives two filters,
 * built the same way, along different paths (whole or split, stereo or mono, fresh or cleared,
 * with or without zero-length calls) and requires bit-identical output. Others check
 * processAddingSquares against a plain loop and check that processing and clearing do not
 * allocate.
 */
#include "support/AllocationGuard.h"
#include "support/Signals.h"
#include "weighting/KWeightingFilter.h"
#include "weighting/LeqMFilter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace loudness_filter_state_test
{

using namespace kolu;

namespace
{
// Two channels of different material through either weighting: each channel must keep its own
// state, a split into blocks must not change the result, and clear must act as a new filter.
template <typename Filter>
class LoudnessFilterStateTest : public ::testing::Test
{
protected:
    static constexpr float rate = 48000.0f;
    // 4800 samples are 0.1 s at 48 kHz.
    static constexpr std::size_t length = 4800;

    using Channels = std::pair<std::vector<float>, std::vector<float>>;

    // The fixed seed gives every filter in a test the same noise.
    std::vector<float> left = kolu::test::makeWhiteNoise (length, 0.5, 11u);
    std::vector<float> right = kolu::test::makeSine (rate, 440.0, 0.5, length);

    Channels run (Filter& filter, const std::vector<int>& blockSizes) const
    {
        // Copies keep the fixture's inputs unchanged, so each run starts from the same data.
        auto l = left, r = right;
        std::size_t start = 0;
        for (std::size_t b = 0; start < length; ++b)
        {
            // Block sizes repeat; {1, 7, 64, 513, 3} covers 588 samples per round, so 4800 takes
            // eight rounds (4704), then 1, 7 and 64, and 513 is cut to the last 24.
            const auto n = std::min (static_cast<std::size_t> (blockSizes[b % blockSizes.size()]), length - start);
            float* channels[] = { l.data() + start, r.data() + start };
            filter.process (static_cast<int> (n), channels);
            start += n;
        }
        return { l, r };
    }
};

using FilterTypes = ::testing::Types<KWeightingFilter, LeqMFilter>;
TYPED_TEST_SUITE (LoudnessFilterStateTest, FilterTypes);

TYPED_TEST (LoudnessFilterStateTest, BlockSplitAndChannelCountDoNotChangeTheOutput)
{
    // The mono filter is fed only the right channel, to show that stereo channels do not leak into
    // each other.
    TypeParam whole (2, this->rate), split (2, this->rate), mono (1, this->rate);
    const auto expected = this->run (whole, { static_cast<int> (this->length) });
    // Stops a filter that passes its input through from making every equality below trivial.
    EXPECT_NE (expected.first, this->left) << "the filter must change the signal";
    EXPECT_EQ (this->run (split, { 1, 7, 64, 513, 3 }), expected);

    auto r = this->right;
    for (std::size_t start = 0; start < r.size(); start += 100)
    {
        float* data = r.data() + start;
        // Hands over a one-element channel array holding the right channel's current block.
        mono.process (static_cast<int> (std::min<std::size_t> (100, r.size() - start)), &data);
    }
    EXPECT_EQ (r, expected.second) << "the right channel must not depend on the left";
}

// Filtering with the sums gives process's samples, in place or into other buffers, and adds to the
// sums exactly what a plain loop over the buffers adds, one sample after the other, for any number
// of channels (the channels go side by side in groups) and any split into calls.
TYPED_TEST (LoudnessFilterStateTest, FilteringWithSquaresGivesProcessSamplesAndPlainSums)
{
    struct Case
    {
        int numChannels;
        bool inPlace;
        std::vector<int> blockSizes;
    };
    // Mixes channel counts from 1 to 6 with in-place and separate buffers and with several block
    // patterns.
    const Case cases[]{ { 1, true, { 4800 } },
                        { 2, false, { 1, 7, 64, 513, 3 } },
                        { 3, true, { 960, 17 } },
                        { 5, false, { 480 } },
                        { 6, true, { 2, 1000 } } };
    for (const auto& [numChannels, inPlace, blockSizes] : cases)
    {
        SCOPED_TRACE (numChannels);
        std::vector<std::vector<float>> input;
        for (int c = 0; c < numChannels; ++c)
            input.push_back (kolu::test::makeWhiteNoise (this->length, 0.2 + 0.1 * c, 30u + static_cast<unsigned> (c)));

        TypeParam plain (numChannels, this->rate), summing (numChannels, this->rate);
        auto expected = input;
        // Sums start at non-zero values, so the test shows they are added to rather than
        // overwritten.
        std::vector<float> expectedInputSums (static_cast<std::size_t> (numChannels), 0.25f);
        std::vector<double> expectedOutputSums (static_cast<std::size_t> (numChannels), 0.5);
        // In place, the input copy is both source and destination; otherwise outputs go to
        // separate zeroed buffers.
        auto actual =
            inPlace ? input : std::vector<std::vector<float>> (input.size(), std::vector<float> (this->length));
        std::vector<float> inputSums (expectedInputSums);
        std::vector<double> outputSums (expectedOutputSums);

        std::size_t start = 0;
        for (std::size_t b = 0; start < this->length; ++b)
        {
            const auto n =
                std::min (static_cast<std::size_t> (blockSizes[b % blockSizes.size()]), this->length - start);
            std::vector<float*> block, out;
            std::vector<const float*> in;
            for (int c = 0; c < numChannels; ++c)
            {
                const auto ch = static_cast<std::size_t> (c);
                for (std::size_t i = start; i < start + n; ++i)
                    expectedInputSums[ch] += expected[ch][i] * expected[ch][i];
                block.push_back (expected[ch].data() + start);
                in.push_back ((inPlace ? actual[ch].data() : input[ch].data()) + start);
                out.push_back (actual[ch].data() + start);
            }
            // The reference filter runs in place, then its output is squared and added in double.
            plain.process (static_cast<int> (n), block.data());
            for (int c = 0; c < numChannels; ++c)
            {
                const auto ch = static_cast<std::size_t> (c);
                for (std::size_t i = start; i < start + n; ++i)
                    expectedOutputSums[ch] += static_cast<double> (expected[ch][i]) * expected[ch][i];
            }
            summing.processAddingSquares (static_cast<int> (n), in.data(), out.data(), inputSums.data(),
                                          outputSums.data());
            start += n;
        }
        // Filtering through the sums path must give exactly the samples that process gives.
        EXPECT_EQ (actual, expected);
        EXPECT_EQ (inputSums, expectedInputSums);
        EXPECT_EQ (outputSums, expectedOutputSums);

        // Without sums it only filters.
        TypeParam unsummed (numChannels, this->rate);
        auto samples = input;
        std::vector<float*> pointers;
        for (auto& channel : samples)
            pointers.push_back (channel.data());
        // Null sum pointers must still filter without touching any sum.
        unsummed.processAddingSquares (static_cast<int> (this->length), pointers.data(), pointers.data(), nullptr,
                                       nullptr);
        EXPECT_EQ (samples, expected);
    }
}

TYPED_TEST (LoudnessFilterStateTest, ClearActsAsANewFilter)
{
    TypeParam fresh (2, this->rate), used (2, this->rate);
    const auto expected = this->run (fresh, { 480 });
    // A different block size leaves the used filter in some other state before clear.
    this->run (used, { 333 });
    used.clear();
    EXPECT_EQ (this->run (used, { 480 }), expected);
}

TYPED_TEST (LoudnessFilterStateTest, EmptyOrNegativeCountChangesNothing)
{
    TypeParam filter (2, this->rate), reference (2, this->rate);
    this->run (filter, { 100 });
    this->run (reference, { 100 });

    auto l = this->left, r = this->right;
    float* channels[] = { l.data(), r.data() };
    // Zero and negative counts must not read or write any sample.
    filter.process (0, channels);
    filter.process (-5, channels);
    float inputSums[2]{ 1.0f, 2.0f };
    double outputSums[2]{ 3.0, 4.0 };
    filter.processAddingSquares (0, channels, channels, inputSums, outputSums);
    filter.processAddingSquares (-5, channels, channels, inputSums, outputSums);
    // The sums keep their starting values after the empty and negative calls.
    EXPECT_EQ (inputSums[0], 1.0f);
    EXPECT_EQ (outputSums[1], 4.0);
    EXPECT_EQ (l, this->left);
    EXPECT_EQ (r, this->right);
    // The filter's state is unchanged too: further output still matches the reference's.
    EXPECT_EQ (this->run (filter, { 100 }), this->run (reference, { 100 }));
}

TYPED_TEST (LoudnessFilterStateTest, ProcessAndClearNeverAllocate)
{
    TypeParam filter (2, this->rate);
    auto l = this->left, r = this->right;
    float* channels[] = { l.data(), r.data() };
    // Neither process nor clear nor the sums path may allocate memory.
    KOLU_EXPECT_NO_ALLOCATION (filter.process (static_cast<int> (this->length), channels));
    KOLU_EXPECT_NO_ALLOCATION (filter.clear());
    float inputSums[2]{};
    double outputSums[2]{};
    KOLU_EXPECT_NO_ALLOCATION (
        filter.processAddingSquares (static_cast<int> (this->length), channels, channels, inputSums, outputSums));
}

TYPED_TEST (LoudnessFilterStateTest, NoChannelsIsANoOp)
{
    // With zero channels, null arrays must be accepted without being dereferenced.
    TypeParam filter (0, this->rate);
    KOLU_EXPECT_NO_ALLOCATION (filter.process (64, nullptr));
    KOLU_EXPECT_NO_ALLOCATION (filter.processAddingSquares (64, nullptr, nullptr, nullptr, nullptr));
}
} // namespace

} // namespace loudness_filter_state_test
