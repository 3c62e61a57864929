// The helpers that run one task per channel side by side: every channel once, failures passed on.
#include "meter/ParallelChannels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace parallel_channels_test
{

using namespace kolu;

namespace
{
// Includes zero channels, and reuses each object for 50 rounds so helpers are exercised again
// after finishing a round.
TEST (ParallelChannels, RunsEveryChannelOnceWhateverTheNumberOfHelpers)
{
    for (int helpers : { 0, 1, 3 })
        for (int numChannels : { 0, 1, 2, 6 })
        {
            ParallelChannels parallel (helpers);
            // Atomic counters, because tasks for different channels may run on different threads
            // at once.
            std::vector<std::atomic<int>> runs (static_cast<std::size_t> (numChannels));
            for (int round = 0; round < 50; ++round)
            {
                const auto task = [&] (int channel) { ++runs[static_cast<std::size_t> (channel)]; };
                parallel.forEachChannel (numChannels, task);
            }
            for (const auto& count : runs)
                EXPECT_EQ (count.load(), 50) << helpers << " helpers, " << numChannels << " channels";
        }
}

// Channel 0 throws. Both other channels still finish (finished is 2), so forEachChannel waits for
// all tasks before rethrowing, and a further call runs all three channels (5).
TEST (ParallelChannels, ThrowsATaskFailureOnceAllHaveEndedAndStaysUsable)
{
    ParallelChannels parallel (2);
    std::atomic<int> finished{ 0 };
    const auto failOnFirst = [&] (int channel)
    {
        if (channel == 0)
            throw std::runtime_error ("channel 0 failed");
        ++finished;
    };
    EXPECT_THROW (parallel.forEachChannel (3, failOnFirst), std::runtime_error);
    EXPECT_EQ (finished.load(), 2);

    const auto count = [&] (int) { ++finished; };
    parallel.forEachChannel (3, count);
    EXPECT_EQ (finished.load(), 5);
}
} // namespace

} // namespace parallel_channels_test
