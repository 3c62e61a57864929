#include "limiting/BrickWallLimiter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
