#include "limiting/BrickWallLimiter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace brick_wall_limiter_threading_test
{

using namespace kolu;

// The owner's message thread moves the controls while the audio thread limits: every control is
// read once per block, so the audio thread sees either the old or the new value, never a torn one.
TEST (BrickWallLimiterThreading, ControlsChangeWhileTheAudioThreadLimits)
{
    constexpr float rate = 192000.0f;
    constexpr int block = 1024;
    BrickWallLimiter limiter (rate, block, 2, 8.0f, 4.0f);
    const auto tone = kolu::test::makeSine (rate, 997.0, 4.0, block);

    std::atomic<bool> done{ false };
    std::thread owner (
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                limiter.RampCeilingTo (-1.0 - (i % 5));
                limiter.SetReleaseCurveType (i % 5);
                limiter.autoReleaseReactivity = 0.5f + static_cast<float> (i % 3);
                limiter.autoReleaseEnabled = i % 7 != 0;
                if (i % 7 == 0)
                    limiter.releaseTimeSamples = 100 * (i % 11);
                std::this_thread::yield();
            }
        });

    std::vector<float> left (block), right (block), gainsLeft (block), gainsRight (block);
    float* samples[] = { left.data(), right.data() };
    float* gains[] = { gainsLeft.data(), gainsRight.data() };
    float loudest = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        std::copy (tone.begin(), tone.end(), left.begin());
        std::copy (tone.begin(), tone.end(), right.begin());
        const int written = limiter.ProcessBlock (block, samples, gains);
        if (b > 20)
            for (int k = 0; k < written; ++k)
                loudest = std::max (loudest, std::abs (left[(std::size_t) k]));
        (void) limiter.releaseTimeSamples.load(); // the owner shows the automatic release time
    }
    done = true;
    owner.join();

    // Whatever the ceiling in force, it never rose above -1 dB.
    EXPECT_LE (20.0 * std::log10 (loudest), -1.0 + 0.1);
}

// A ceiling change asked for while a block is being limited must be ramped like any other: it is
// taken over at the start of the next block and ramped there, never applied at a block's end as a
// step. On a steady tone the gain then moves by a small fraction of a decibel from sample to sample,
// across block boundaries too, however the requests and the blocks interleave.
TEST (BrickWallLimiterThreading, CeilingRequestedDuringABlockIsRampedNotStepped)
{
    constexpr float rate = 192000.0f;
    constexpr int block = 1024;
    constexpr double lowCeilingDb = -7.0, highCeilingDb = -1.0;
    BrickWallLimiter limiter (rate, block, 1, 8.0f, 4.0f);
    limiter.SetCeilingDb (lowCeilingDb);
    const auto tone = kolu::test::makeSine (rate, 1000.0, 4.0, (std::size_t) block * 600);

    std::atomic<bool> done{ false };
    std::thread owner (
        [&]
        {
            std::mt19937 random (7);
            std::uniform_int_distribution<int> pause (0, 2000);
            for (int i = 0; !done.load(); ++i)
            {
                limiter.RampCeilingTo (i % 2 == 0 ? highCeilingDb : lowCeilingDb);
                for (int spin = pause (random); spin > 0 && !done.load(); --spin)
                    std::this_thread::yield();
            }
        });

    std::vector<float> samples (block), gains (block);
    float* samplePointers[] = { samples.data() };
    float* gainPointers[] = { gains.data() };
    std::vector<float> allGains;
    allGains.reserve (tone.size());
    for (std::size_t start = 0; start + block <= tone.size(); start += block)
    {
        std::copy_n (tone.begin() + (std::ptrdiff_t) start, block, samples.begin());
        const int written = limiter.ProcessBlock (block, samplePointers, gainPointers);
        allGains.insert (allGains.end(), gains.begin(), gains.begin() + written);
    }
    done = true;
    owner.join();

    // The largest step between neighbouring gains, once the limiter has settled on the tone. A whole
    // block's ramp spans 6 dB over 1024 samples, under 0.01 dB a sample.
    double largestStepDb = 0.0;
    for (std::size_t i = (std::size_t) rate / 10; i + 1 < allGains.size(); ++i)
        largestStepDb = std::max (largestStepDb, std::abs (20.0 * std::log10 (allGains[i + 1] / allGains[i])));
    EXPECT_LT (largestStepDb, 0.1);
}

} // namespace brick_wall_limiter_threading_test
