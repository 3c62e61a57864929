#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kolu::test
{

/** A host transport that plays from 0; the test advances `time` by each block, and may stop it. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (time);
        info.setIsPlaying (playing);
        info.setBpm (120.0);
        return info;
    }
    long long time = 0;
    bool playing = true;
};

/** Loads the first plug-in of a built VST3 bundle through the framework's own VST3 hosting, or nothing when the
    bundle holds none. [message thread] */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Bundle (const juce::String& bundle, double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle);
    if (descriptions.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** The plug-in's parameter that the host lists under `name`, or null. */
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

} // namespace kolu::test
