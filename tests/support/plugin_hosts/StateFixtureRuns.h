#pragma once

// What the state-fixture tests of both plug-ins share: committed saved states, written anew on request from a
// sound state, and a run of the built bundle as a host would make it (LV2 through lilv, VST3 through the
// framework's hosting): the state restored in place of the plug-in's own, then played from the first sample
// with the transport running.

#include "support/plugin_hosts/Lv2TestHost.h"
#include "support/plugin_hosts/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kolu::test
{

using Channels = std::vector<std::vector<float>>;

/** How a plug-in reads and writes its saved state as an XML element. */
struct StateForm
{
    std::function<std::unique_ptr<juce::XmlElement> (const void* data, int sizeInBytes)> read;
    std::function<void (const juce::XmlElement& element, juce::MemoryBlock& destination)> write;
};

/** The bytes of the committed fixture `file`. When KOLU_WRITE_FIXTURES is set it is first written anew: the
    committed sound state `sound`, read, edited with `edit` and written in the same form. */
inline juce::MemoryBlock loadStateFixture (const juce::File& file, const juce::File& sound, const StateForm& form,
                                           const std::function<void (juce::XmlElement&)>& edit)
{
    if (juce::SystemStats::getEnvironmentVariable ("KOLU_WRITE_FIXTURES", {}).isNotEmpty())
    {
        juce::MemoryBlock soundState;
        sound.loadFileAsData (soundState);
        auto xml = form.read (soundState.getData(), (int) soundState.getSize());
        edit (*xml);
        juce::MemoryBlock edited;
        form.write (*xml, edited);
        file.replaceWithData (edited.getData(), edited.getSize());
    }
    juce::MemoryBlock state;
    file.loadFileAsData (state);
    return state;
}

/** What a hosted run of a restored state gives. */
struct HostedRun
{
    Channels output;
    int latency = -1;
    juce::MemoryBlock savedAgain;      // the plug-in's state after the run, as it would save it
    std::vector<float> hostParameters; // the parameters as the host reads them, 0 to 1 (VST3 only)
};

/** Restores `state` into the LV2 plug-in `uri` of `bundle` and plays the two channels of `input` through it.
    [message thread] */
inline HostedRun runStateInLv2 (const std::string& uri, const char* bundle, const juce::MemoryBlock& state,
                                const Channels& input, double rate, int block)
{
    Lv2TestHost host (uri, rate, block, bundle);
    auto properties = host.saveState();
    bool replaced = false;
    for (auto& property : properties)
        if (property.type == "http://lv2plug.in/ns/ext/atom#String")
        {
            const auto text = state.toBase64Encoding();
            property.value.assign (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1);
            replaced = true;
        }
    EXPECT_TRUE (replaced) << "no state string to replace";
    EXPECT_TRUE (host.restoreState (properties));
    host.setTransport ({ true, 0, 120.0 });

    HostedRun run;
    run.output.assign (2, std::vector<float> (input[0].size()));
    for (std::size_t start = 0; start + (std::size_t) block <= input[0].size(); start += (std::size_t) block)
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

/** How a VST3 run differs between the plug-ins. */
struct Vst3RunOptions
{
    bool prepareAfterRestore = false; // prepares again after the restore, as a host does when it may have changed
    int parametersRead = 0;           // how many of the first parameters to read into hostParameters
};

/** Restores `state` into the first plug-in of the VST3 `bundle` and plays the two channels of `input` through
    it. [message thread] */
inline HostedRun runStateInVst3 (const char* bundle, const juce::MemoryBlock& state, const Channels& input, double rate,
                                 int block, Vst3RunOptions options = {})
{
    auto plugin = loadVst3Bundle (bundle, rate, block);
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
    if (options.prepareAfterRestore)
        plugin->prepareToPlay (rate, block);

    HostedRun run;
    run.output.assign (2, {});
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start + (std::size_t) block <= input[0].size(); start += (std::size_t) block)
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
    for (int i = 0; i < options.parametersRead; ++i)
        run.hostParameters.push_back (plugin->getParameters()[i]->getValue());
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    if (auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()))
        if (auto* savedComponent = saved->getChildByName ("IComponent"))
            run.savedAgain.fromBase64Encoding (savedComponent->getAllSubText());
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return run;
}

} // namespace kolu::test
