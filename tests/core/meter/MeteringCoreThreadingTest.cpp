#include "meter/MeteringCore.h"

#include "core/meter/MeteringCoreHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace metering_core_threading_test
{

using namespace kolu;

namespace
{
using namespace kolu::test;

// The owner flips limiting on and off from its own thread while the processing thread runs. With
// a ceiling no sample reaches, every switch must be inaudible whenever it is asked for.
TEST (MeteringCoreThreading, LimiterSwitchesAskedFromAnotherThread)
{
    CoreSettings settings;
    settings.limiter = limiterOn (20.0f, false);
    settings.maxBlockSize = 64;
    auto core = makeCore (settings);

    const std::size_t length = 48000 * 4;
    std::vector<float> input (length);
    for (std::size_t i = 0; i < length; ++i)
        input[i] =
            static_cast<float> (0.4 * std::sin (2.0 * std::numbers::pi * 1234.5 * static_cast<double> (i) / 48000.0));

    std::atomic<bool> done{ false };
    std::thread owner (
        [&]
        {
            while (!done.load())
            {
                core->limiterActive = !core->limiterActive.load();
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

    std::vector<float> output;
    std::vector<float> left (64), right (64);
    float* channels[]{ left.data(), right.data() };
    for (std::size_t start = 0; start < length; start += 64)
    {
        std::copy (input.begin() + static_cast<std::ptrdiff_t> (start),
                   input.begin() + static_cast<std::ptrdiff_t> (start + 64), left.begin());
        right = left;
        const int written = core->ProcessBlock (64, channels);
        output.insert (output.end(), left.begin(), left.begin() + written);
        drainAll (*core);
    }
    done = true;
    owner.join();

    ASSERT_EQ (output.size(), length - static_cast<std::size_t> (core->getLatencyInSamples()));
    double worst = 0.0;
    for (std::size_t j = 2048; j < output.size(); ++j)
        worst = std::max (worst, static_cast<double> (std::abs (output[j] - input[j])));
    EXPECT_LT (worst, 1.0e-3);
}

// Position changes asked from another thread are made at the start of a block, never inside one.
TEST (MeteringCoreThreading, PositionRequestsFromAnotherThread)
{
    auto core = makeCore ({});
    const auto tone = makeSine (48000.0, 1000.0, 0.5, 512);
    std::vector<float> left (512), right (512);
    float* channels[]{ left.data(), right.data() };

    std::atomic<bool> done{ false };
    std::atomic<unsigned long long> lastRequest{ 0 };
    std::thread owner (
        [&]
        {
            for (unsigned long long i = 1; !done.load(); ++i)
            {
                const auto position = i * 48000 + (i % 7) * 13;
                lastRequest = position;
                core->RequestProcessBlockPosition (position);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int block = 0; block < 3000; ++block)
    {
        const auto before = core->currentPosition.load();
        left = tone;
        right = tone;
        ASSERT_EQ (core->ProcessBlock (512, channels), 512);
        const auto after = core->currentPosition.load();
        ASSERT_TRUE (after == before + 512 || (after - 512) % 48000 == ((after - 512) / 48000 % 7) * 13)
            << "a block runs from where it started or from a requested position";
        for (const auto& v : drain (core->momentaryQueue))
            ASSERT_EQ (v.position % 960, 0u);
        drainAll (*core);
    }
    done = true;
    owner.join();

    left = tone;
    right = tone;
    core->ProcessBlock (512, channels);
    // The last request was made at a block start, at the latest this one.
    const auto position = core->currentPosition.load();
    EXPECT_GT (position, lastRequest.load());
    EXPECT_EQ ((position - lastRequest.load()) % 512, 0u);
}

// Several meters may be prepared at once (two plug-in instances, or the normaliser's trial meters):
// building one must not write any state that another construction reads, and each must come out
// the same as one built alone.
TEST (MeteringCoreThreading, CoresBuiltOnSeveralThreadsAtOnceAreIndependent)
{
    CoreSettings settings;
    settings.limiter = limiterOn();
    const auto expectedLatency = makeCore (settings)->getLatencyInSamples();

    constexpr int numThreads = 4;
    std::vector<int> latencies (numThreads, -1);
    std::vector<std::thread> builders;
    for (int t = 0; t < numThreads; ++t)
        builders.emplace_back (
            [&, t] { latencies[static_cast<std::size_t> (t)] = makeCore (settings)->getLatencyInSamples(); });
    for (auto& builder : builders)
        builder.join();

    for (int latency : latencies)
        EXPECT_EQ (latency, expectedLatency);
}
} // namespace

} // namespace metering_core_threading_test
