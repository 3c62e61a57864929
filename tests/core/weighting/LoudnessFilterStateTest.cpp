#include "support/AllocationGuard.h"
#include "support/Signals.h"
#include "weighting/KWeightingFilter.h"
#include "weighting/LeqMFilter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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
    static constexpr std::size_t length = 4800;

    using Channels = std::pair<std::vector<float>, std::vector<float>>;

    std::vector<float> left = kolu::test::makeWhiteNoise (length, 0.5, 11u);
    std::vector<float> right = kolu::test::makeSine (rate, 440.0, 0.5, length);

    Channels run (Filter& filter, const std::vector<int>& blockSizes) const
    {
        auto l = left, r = right;
        std::size_t start = 0;
        for (std::size_t b = 0; start < length; ++b)
        {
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
    TypeParam whole (2, this->rate), split (2, this->rate), mono (1, this->rate);
    const auto expected = this->run (whole, { static_cast<int> (this->length) });
    EXPECT_NE (expected.first, this->left) << "the filter must change the signal";
    EXPECT_EQ (this->run (split, { 1, 7, 64, 513, 3 }), expected);

    auto r = this->right;
    for (std::size_t start = 0; start < r.size(); start += 100)
    {
        float* data = r.data() + start;
        mono.process (static_cast<int> (std::min<std::size_t> (100, r.size() - start)), &data);
    }
    EXPECT_EQ (r, expected.second) << "the right channel must not depend on the left";
}

TYPED_TEST (LoudnessFilterStateTest, ClearActsAsANewFilter)
{
    TypeParam fresh (2, this->rate), used (2, this->rate);
    const auto expected = this->run (fresh, { 480 });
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
    filter.process (0, channels);
    filter.process (-5, channels);
    EXPECT_EQ (l, this->left);
    EXPECT_EQ (r, this->right);
    EXPECT_EQ (this->run (filter, { 100 }), this->run (reference, { 100 }));
}

TYPED_TEST (LoudnessFilterStateTest, ProcessAndClearNeverAllocate)
{
    TypeParam filter (2, this->rate);
    auto l = this->left, r = this->right;
    float* channels[] = { l.data(), r.data() };
    KOLU_EXPECT_NO_ALLOCATION (filter.process (static_cast<int> (this->length), channels));
    KOLU_EXPECT_NO_ALLOCATION (filter.clear());
}

TYPED_TEST (LoudnessFilterStateTest, NoChannelsIsANoOp)
{
    TypeParam filter (0, this->rate);
    KOLU_EXPECT_NO_ALLOCATION (filter.process (64, nullptr));
}
} // namespace
