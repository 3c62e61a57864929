/*
 * Loads the built VST3 bundle through the test host at 44.1, 48 and 96 kHz and sets its threshold
 * to 0, -1 and -6 dB through the host's normalised parameter. It then plays two seconds of pink
 * noise, 12 dB over full scale, in 512-sample blocks under a playing transport. The left channel's
 * eight-times oversampled peak must stay within 0.1 dB of the threshold. It also checks the
 * plug-in's name and its first eight parameter names in order. The transport is attached before
 * prepareToPlay and detached after releaseResources.
 */
#include "resampling/Resampler.h"
#include "support/Signals.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace kolu::test::limiter_vst3_test
{
namespace
{
// Upsamples the channel by eight from sample `from` onward and returns the largest magnitude among
// the n samples the resampler reports, in dB.
double oversampledPeakDb (const std::vector<float>& channel, double rate, std::size_t from)
{
    const auto length = channel.size() - from;
    Resampler up ((float) rate, (float) rate * 8.0f, (int) length);
    std::vector<float> oversampled (length * 8);
    const int n = up.process (channel.data() + from, oversampled.data(), (int) length, (int) oversampled.size());
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (oversampled[(std::size_t) i]));
    return 20.0 * std::log10 (peak);
}

TEST (LimiterVst3, KeepsEachThresholdAtEachRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float threshold : { 0.0f, -1.0f, -6.0f })
        {
            constexpr int block = 512;
            auto plugin = loadVst3Bundle (KOLU_LIMITER_VST3_BUNDLE, rate, block);
            ASSERT_NE (plugin, nullptr) << rate;
            EXPECT_EQ (plugin->getName(), "Kolu Limiter");
            auto* thresholdParameter = parameterNamed (*plugin, "Threshold");
            ASSERT_NE (thresholdParameter, nullptr);
            // The eight parameters in their order; the VST3 wrapper adds its own bypass after them.
            const char* names[] = {
                "Threshold",     "Pre Gain",  "Auto Release",  "Release Time", "Auto Release Reactivity",
                "Release Curve", "True Peak", "Gain Reduction"
            };
            ASSERT_GE (plugin->getParameters().size(), 8);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ (plugin->getParameters()[i]->getName (100), names[i]);
            // Maps dB onto the normalised range, where -60 dB is 0 and 0 dB is 1, so -6 dB gives
            // 54 / 60 = 0.9.
            thresholdParameter->setValueNotifyingHost ((threshold + 60.0f) / 60.0f);
            PlayingTransport transport;
            plugin->setPlayHead (&transport);
            plugin->prepareToPlay (rate, block);

            const auto signal = makePinkNoise ((std::size_t) rate * 2, decibelsToGain (12.0));
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::vector<float> output;
            // Only whole blocks are played: at 44.1 kHz, 88200 samples give 172 blocks, and the
            // last 136 samples are dropped.
            for (std::size_t start = 0; start + block <= signal.size(); start += block)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, signal.data() + start, block);
                plugin->processBlock (buffer, midi);
                // Advances the play head by the samples just processed, so the transport moves
                // with the audio.
                transport.time += block;
                output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            }
            const double allowed = threshold + 0.1;
            // Skips the first tenth of a second, 4410 samples at 44.1 kHz; only the left channel
            // was collected.
            EXPECT_LE (oversampledPeakDb (output, rate, (std::size_t) rate / 10), allowed)
                << rate << " Hz, threshold " << threshold;
            plugin->releaseResources();
            plugin->setPlayHead (nullptr);
        }
}
} // namespace
} // namespace kolu::test::limiter_vst3_test
