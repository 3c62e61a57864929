// Damaged and unusual saved states, committed as fixtures, restored into the built plug-in as a host would
// (LV2 through lilv, VST3 through the framework's hosting) while the transport plays: every channel of the
// output must be the input delayed by exactly the latency the plug-in reports, whatever the state switched.

#include "session/AnalyserHostState.h"
#include "session/MeteringSessionReader.h"
#include "support/Alignment.h"
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include "analyser/session/SessionTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <iostream>

namespace kolu::test
{
namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr double rate = 48000.0;
constexpr int block = 512;
const juce::File fixtures (KOLU_ANALYSER_FIXTURES);

struct Fixture
{
    const char* file;
    const char* what;
    std::function<void (juce::XmlElement&)> edit;
    const char* layoutSavedAgain; // the layout the plug-in saves after restoring the fixture
};

void withSessionLayout (juce::XmlElement& xml, ChannelConfigurationType layout)
{
    const auto bytes = AnalyserHostState::decodeSession (xml.getStringAttribute ("CachedMeteringSession"));
    juce::MemoryInputStream in (*bytes, false);
    auto session = readMeteringSession (in, 2);
    session.channelConfigurationType = layout;
    xml.setAttribute ("CachedMeteringSession", streamOfRecord (session).toBase64Encoding());
}

const Fixture fixtureTable[] = {
    { "analyser-state-unsynchronised.kolustate", "not synchronised (\"0\")",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "0"); }, "Stereo" },
    { "analyser-state-synchronised-nan.kolustate", "synchronisation \"nan\"",
      [] (auto& x) { x.setAttribute ("IsSynchronisedToHost", "nan"); }, "Stereo" },
    { "analyser-state-damaged-flags.kolustate", "synchronised, limiting \"4.9e-324\", scaling 3e38",
      [] (auto& x)
      {
          x.setAttribute ("IsSynchronisedToHost", "1");
          x.setAttribute ("IsLimiting", "4.9e-324");
          x.setAttribute ("HorizontalScaling", "3e38");
      },
      "Stereo" },
    { "analyser-state-mono-session.kolustate", "a mono session, layout attribute Stereo, synchronised",
      [] (auto& x)
      {
          withSessionLayout (x, Mono);
          x.setAttribute ("ChannelConfiguration", "Stereo");
          x.setAttribute ("IsSynchronisedToHost", "1");
      },
      "Mono" },
    { "analyser-state-mono-session-unsynchronised.kolustate", "a mono session, not synchronised",
      [] (auto& x)
      {
          withSessionLayout (x, Mono);
          x.setAttribute ("IsSynchronisedToHost", "0");
      },
      "Mono" },
};

juce::MemoryBlock loadFixture (const Fixture& fixture)
{
    const auto file = fixtures.getChildFile (fixture.file);
    if (juce::SystemStats::getEnvironmentVariable ("KOLU_WRITE_FIXTURES", {}).isNotEmpty())
    {
        juce::MemoryBlock sound;
        fixtures.getChildFile ("stereo-48k-12s.kolustate").loadFileAsData (sound);
        auto xml = AnalyserHostState::readElement (sound.getData(), (int) sound.getSize());
        fixture.edit (*xml);
        juce::MemoryBlock edited;
        AnalyserHostState::writeElement (*xml, edited);
        file.replaceWithData (edited.getData(), edited.getSize());
    }
    juce::MemoryBlock state;
    file.loadFileAsData (state);
    return state;
}

struct Run
{
    Channels output;
    int latency = -1;
    juce::MemoryBlock savedAgain;
};

Run runLv2 (const juce::MemoryBlock& state, const Channels& input)
{
    Lv2TestHost host (KOLU_ANALYSER_LV2_URI, rate, block, KOLU_ANALYSER_LV2_BUNDLE);
    auto properties = host.saveState();
    for (auto& property : properties)
        if (property.type == "http://lv2plug.in/ns/ext/atom#String")
        {
            const auto text = state.toBase64Encoding();
            property.value.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
        }
    EXPECT_TRUE (host.restoreState (properties));
    host.setTransport ({ true, 0, 120.0 });
    Run run;
    run.output.assign (2, std::vector<float> (input[0].size()));
    for (std::size_t start = 0; start + block <= input[0].size(); start += block)
    {
        const float* in[] = { input[0].data() + start, input[1].data() + start };
        float* out[] = { run.output[0].data() + start, run.output[1].data() + start };
        host.process (in, out, block);
    }
    run.latency = (int) host.getControl ("latency").value_or (-1.0f);
    for (const auto& property : host.saveState())
        if (property.type == "http://lv2plug.in/ns/ext/atom#String")
            run.savedAgain.fromBase64Encoding (juce::String (property.value.data(), property.value.size()));
    return run;
}

Run runVst3 (const juce::MemoryBlock& state, const Channels& input)
{
    auto plugin = loadVst3Bundle (KOLU_ANALYSER_VST3_BUNDLE, rate, block);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 bundle could not be loaded";
        return {};
    }
    PlayingTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (rate, block);
    juce::MemoryBlock wrapped;
    plugin->getStateInformation (wrapped);
    auto head = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
    auto* component = head->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock toRestore;
    juce::AudioProcessor::copyXmlToBinary (*head, toRestore);
    plugin->setStateInformation (toRestore.getData(), (int) toRestore.getSize());
    // A host prepares again after a restore that may have changed the meter.
    plugin->prepareToPlay (rate, block);

    Run run;
    run.output.assign (2, {});
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start + block <= input[0].size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, block);
        plugin->processBlock (buffer, midi);
        transport.time += block;
        for (int c = 0; c < 2; ++c)
            run.output[(std::size_t) c].insert (run.output[(std::size_t) c].end(), buffer.getReadPointer (c),
                                                buffer.getReadPointer (c) + block);
    }
    for (int i = 0; i < 500 && plugin->getLatencySamples() == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    run.latency = plugin->getLatencySamples();
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    if (auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()))
        if (auto* savedComponent = saved->getChildByName ("IComponent"))
            run.savedAgain.fromBase64Encoding (savedComponent->getAllSubText());
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return run;
}
} // namespace

TEST (AnalyserStateFixtures, RestoredAsAHostWouldEveryChannelStaysAligned)
{
    const auto length = (std::size_t) rate;
    const Channels input{ makeWhiteNoise (length, 0.1, 11), makeWhiteNoise (length, 0.1, 12) };
    for (const char* format : { "LV2", "VST3" })
        for (const auto& fixture : fixtureTable)
        {
            SCOPED_TRACE (std::string (format) + ", " + fixture.what + " (" + fixture.file + ")");
            const auto state = loadFixture (fixture);
            ASSERT_GT (state.getSize(), 9u);
            const auto run = std::string (format) == "LV2" ? runLv2 (state, input) : runVst3 (state, input);
            ASSERT_EQ (run.output.size(), 2u);
            ASSERT_GT (run.latency, 0);
            const int left = delayByCrossCorrelation (input[0], run.output[0], 2 * run.latency);
            const int right = delayByCrossCorrelation (input[1], run.output[1], 2 * run.latency);
            const auto saved =
                AnalyserHostState::readElement (run.savedAgain.getData(), (int) run.savedAgain.getSize());
            ASSERT_NE (saved, nullptr);
            std::cout << format << " | " << fixture.what << " | delay left " << left << ", right " << right
                      << " (reported " << run.latency << ") | saved layout "
                      << saved->getStringAttribute ("ChannelConfiguration") << ", IsLimiting "
                      << saved->getStringAttribute ("IsLimiting") << ", HorizontalScaling "
                      << saved->getStringAttribute ("HorizontalScaling") << std::endl;
            EXPECT_EQ (left, run.latency);
            EXPECT_EQ (right, run.latency);
            EXPECT_EQ (saved->getStringAttribute ("ChannelConfiguration"), fixture.layoutSavedAgain);
            EXPECT_EQ (saved->getStringAttribute ("IsLimiting"), "0");
            EXPECT_LE (saved->getDoubleAttribute ("HorizontalScaling"), 1.0e7);
        }
}
} // namespace kolu::test
