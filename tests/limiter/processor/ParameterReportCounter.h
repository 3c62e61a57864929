/*
 * Counts, per parameter identifier, the change notifications an AudioProcessor sends its
 * listeners. It registers on construction and unregisters on destruction, so it must be destroyed
 * before the processor it watches.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

namespace kolu::test
{

/** Counts the parameter changes the processor reports to its host, by parameter identifier. */
struct ParameterReportCounter : juce::AudioProcessorListener
{
    explicit ParameterReportCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterReportCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // The index is looked up in getParameters(); a parameter that has no identifier is not
        // counted.
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            ++reports[parameter->paramID.toStdString()];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<std::string, int> reports;
};

} // namespace kolu::test
