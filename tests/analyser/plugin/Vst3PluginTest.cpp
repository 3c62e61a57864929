/*
 * Loads the VST3 bundle through the test host and checks two things. At 44.1 and 48 kHz, one
 * second of white noise sent through in 512-sample blocks must come out of channel 0 exactly as
 * the input shifted by the latency the plug-in reports, with zeros before it. It also offers
 * layouts with the same set on input and output: the two 7.x.4 sets are refused, the others taken,
 * and a refused layout leaves the channel counts as they were.
 */
#include "support/Signals.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kolu::test::vst3_plugin_test
{
namespace
{
TEST (AnalyserVst3, OutputIsTheInputDelayedByTheReportedLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        constexpr int block = 512;
        auto plugin = loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, rate, block);
        ASSERT_NE (plugin, nullptr) << rate;
        EXPECT_EQ (plugin->getName(), "Kolu Loudness Suite");
        PlayingTransport transport;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (rate, block);

        const auto signal = makeWhiteNoise ((std::size_t) rate, 0.25);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> output;
        // Starts at -1, so the check after the loop fails if the latency is never read.
        int latency = -1;
        for (std::size_t start = 0; start + block <= signal.size(); start += block)
        {
            // Read once, before the second block, after the first block has been processed.
            if (start == block)
            {
                // The plug-in tells the host its latency through the host's message thread.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                latency = plugin->getLatencySamples();
            }
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + start, block);
            plugin->processBlock (buffer, midi);
            transport.time += block;
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        ASSERT_GT (latency, 0) << rate;
        // Equality is exact; at 44.1 kHz, 86 whole blocks give 44,032 output samples to check.
        for (std::size_t k = 0; k < output.size(); ++k)
        {
            const float expected = k < (std::size_t) latency ? 0.0f : signal[k - (std::size_t) latency];
            ASSERT_EQ (output[k], expected) << rate << " sample " << k;
        }
        // The transport is a loop local, so the play head is cleared before it goes out of scope.
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
}

TEST (AnalyserVst3, RefusesTheLayoutsOfAHeightTrackAndTakesThoseItMeters)
{
    auto plugin = loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    struct Case
    {
        juce::AudioChannelSet set;
        bool accepted;
    };
    using Set = juce::AudioChannelSet;
    const Case cases[] = {
        { Set::create7point1point4(), false },
        { Set::create7point0point4(), false },
        { Set::create5point1(), true },
        { Set::create7point1point2(), true },
        { Set::mono(), true },
        { Set::stereo(), true },
    };
    for (const auto& c : cases)
    {
        const auto label = c.set.getDescription();
        const juce::AudioProcessor::BusesLayout offered{ { c.set }, { c.set } };
        EXPECT_EQ (plugin->checkBusesLayoutSupported (offered), c.accepted) << label;
        // Taken before the offer, so a refused layout can be checked against the previous input
        // count.
        const auto before = plugin->getBusesLayout();
        EXPECT_EQ (plugin->setBusesLayout (offered), c.accepted) << label;
        const auto now = plugin->getBusesLayout();
        EXPECT_EQ (now.getMainInputChannels(), c.accepted ? c.set.size() : before.getMainInputChannels()) << label;
        EXPECT_EQ (now.getMainOutputChannels(), now.getMainInputChannels()) << label;
    }
}
} // namespace
} // namespace kolu::test::vst3_plugin_test
