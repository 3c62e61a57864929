#pragma once

#include "meter/SingleThreadedLoudnessMeter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace kolu::test
{

/** The normaliser's arrangement for threading tests of the views: a worker thread measures a file block by block
    into a meter while the message thread ticks and paints a view over the same meter. */
struct SteppedToneFeed
{
    static constexpr float rate = 48000.0f;
    static constexpr int blockSize = 8192;
    static constexpr int numBlocks = 360; // about 60 s

    /** A stereo meter whose true-peak (-1 dBTP), short-term (-20) and momentary (-18) bounds the tone breaks
        every other step, so that spans open and close while a view reads. */
    static std::unique_ptr<LoudnessMeter> makeMeter (MeterPreset preset = {})
    {
        preset.MaxTruePeak = -1.0f;
        preset.ShortTermLoudnessLimit = -20.0f;
        WarningSettings warnings;
        warnings.MaxMomentaryLoudness = -18.0f;
        return std::make_unique<SingleThreadedLoudnessMeter> (LimiterConfiguration{}, rate, blockSize,
                                                              ChannelConfiguration (Stereo), preset, warnings, 300);
    }

    /** Feeds the meter a tone whose level steps every 5 s on a worker thread (afterBlock runs there after each
        block) while tick runs on the calling thread: until the worker is done, and at least five times. */
    static void tickWhileFeeding (LoudnessMeter& meter, const std::function<void()>& afterBlock,
                                  const std::function<void()>& tick)
    {
        std::atomic<bool> done{ false };
        std::thread worker (
            [&]
            {
                std::vector<float> left (blockSize), right (blockSize);
                float* channels[] = { left.data(), right.data() };
                unsigned long long sample = 0;
                for (int block = 0; block < numBlocks; ++block)
                {
                    for (int i = 0; i < blockSize; ++i, ++sample)
                    {
                        const auto level = (sample / 240000) % 2 == 0 ? 0.05 : 0.9;
                        left[(size_t) i] = right[(size_t) i] = static_cast<float> (
                            level * std::sin (2.0 * std::numbers::pi * 997.0 * static_cast<double> (sample) / rate));
                    }
                    meter.ProcessBlock (blockSize, channels);
                    if (afterBlock)
                        afterBlock();
                }
                done = true;
            });

        for (int ticks = 0; !done || ticks < 5; ++ticks)
            tick();
        worker.join();
    }
};

} // namespace kolu::test
