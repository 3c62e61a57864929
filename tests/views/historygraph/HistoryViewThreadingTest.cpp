#include "historygraph/HistoryView.h"

#include "meter/SingleThreadedLoudnessMeter.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace kolu::test
{
namespace
{

// The normaliser's arrangement: a worker measures a file block by block while the message thread ticks and
// paints the view over the same meter. Run under the thread sanitizer.
TEST (HistoryViewThreading, ViewTicksWhileAWorkerFeedsTheMeter)
{
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 8192;
    MeterPreset preset;
    preset.MaxTruePeak = -1.0f;
    preset.ShortTermLoudnessLimit = -20.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -18.0f;
    std::unique_ptr<LoudnessMeter> meter = std::make_unique<SingleThreadedLoudnessMeter> (
        LimiterConfiguration{}, rate, blockSize, ChannelConfiguration (Stereo), preset, warnings, 300);

    auto converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    HistoryView view (converter, meter);
    view.stopTimer();
    view.previewSection.stopTimer();
    view.setBounds (0, 0, 600, 300);

    std::atomic<bool> done{ false };
    std::thread worker (
        [&]
        {
            std::vector<float> left (blockSize), right (blockSize);
            float* channels[] = { left.data(), right.data() };
            unsigned long long sample = 0;
            // 60 s of a tone whose level steps every 5 s, so that spans open and close while the view reads.
            for (int block = 0; block < 360; ++block)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    const auto level = (sample / 240000) % 2 == 0 ? 0.05 : 0.9;
                    left[(size_t) i] = right[(size_t) i] =
                        static_cast<float> (level * std::sin (2.0 * std::numbers::pi * 997.0 * sample / rate));
                }
                meter->ProcessBlock (blockSize, channels);
            }
            done = true;
        });

    int ticks = 0;
    while (!done || ticks < 5)
    {
        view.timerCallback();
        renderComponent (view, 600, 300);
        ++ticks;
    }
    worker.join();
    view.timerCallback();
    EXPECT_GT (view.viewEndMs, 55000u);
    EXPECT_FALSE (view.combinedErrors.empty());
}

} // namespace
} // namespace kolu::test
