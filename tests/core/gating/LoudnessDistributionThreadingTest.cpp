#include "gating/IntegratedLoudnessGate.h"
#include "gating/LoudnessRangeGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace loudness_distribution_threading_test
{

using namespace kolu;

namespace
{
constexpr float silence = -std::numeric_limits<float>::infinity();

int totalCount (const std::map<int, int>& histogram)
{
    return std::accumulate (histogram.begin(), histogram.end(), 0,
                            [] (int n, const auto& bin) { return n + bin.second; });
}
} // namespace

// The recording thread fills and rewrites slots and computes results while another thread copies the
// histograms and reads the gate sums under the distribution's mutex, as a session save would. A copy
// must never see a half-made rewrite: every value above −70 is both in a bin and in the sums, so under
// the lock the histogram's total always equals the gate's count.
TEST (LoudnessDistributionThreading, ReadersUnderTheMutexSeeConsistentHistogramsAndSums)
{
    constexpr int numSlots = 3000;
    constexpr int numPasses = 4;

    LoudnessDistribution momentaryDistribution, shortTermDistribution;
    IntegratedLoudnessGate integratedGate (3);
    LoudnessRangeGate loudnessRangeGate;
    std::atomic<bool> writing{ true };

    std::thread reader (
        [&]
        {
            int inconsistencies = 0, negativeBins = 0, reads = 0;
            while (writing.load() || reads == 0)
            {
                {
                    std::lock_guard lock (momentaryDistribution.mutex);
                    inconsistencies += totalCount (momentaryDistribution.histogram) != integratedGate.count;
                }
                {
                    std::lock_guard lock (shortTermDistribution.mutex);
                    inconsistencies += totalCount (shortTermDistribution.histogram) != loudnessRangeGate.count;
                }
                for (const auto& [key, count] : shortTermDistribution.copyHistogram())
                    negativeBins += count < 0;
                ++reads;
            }
            EXPECT_EQ (inconsistencies, 0);
            EXPECT_EQ (negativeBins, 0);
        });

    std::vector<float> slots (numSlots, silence);
    std::uint32_t state = 0x9e3779b9u;
    for (int pass = 0; pass < numPasses; ++pass)
    {
        for (auto& slot : slots)
        {
            state = state * 1664525u + 1013904223u;
            const float value = -40.0f + static_cast<float> (state >> 16) / 65536.0f * 30.0f;
            integratedGate.replaceValue (momentaryDistribution, slot, value);
            loudnessRangeGate.replaceValue (shortTermDistribution, slot, value);
            slot = value;
        }
        // Results are computed on the recording thread, without the lock.
        EXPECT_EQ (integratedGate.GetGatedSignalPowerSumAndCount (momentaryDistribution).second, numSlots);
        const auto [upper, lower] =
            loudnessRangeGate.GetUpperAndLowerRangeValuesFromFilteredHistory (shortTermDistribution);
        EXPECT_GT (upper, lower);
    }
    writing = false;
    reader.join();

    EXPECT_EQ (totalCount (momentaryDistribution.copyHistogram()), numSlots);
    EXPECT_EQ (totalCount (shortTermDistribution.copyHistogram()), numSlots);
}

} // namespace loudness_distribution_threading_test
