#pragma once

#include "PluginEditor.h"

#include "../processor/ProcessorTestHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kolu::test
{

/** A processor prepared at 48 kHz with free-running metering, fed with a stereo programme in code. */
struct FedProcessor
{
    explicit FedProcessor (int inputs = 2)
    {
        if (inputs != 2)
            setInputCount (processor, inputs);
        processor.IsSynchronisedToHost.store (false);
        processor.prepareToPlay (48000.0, 512);
        processor.meteringActive.store (true);
    }

    /** Feeds seconds of a sine at the given peak level (dBFS) on every input. */
    void feed (double seconds, float peakDb, float frequency = 997.0f)
    {
        const auto channels = std::max (1, processor.getTotalNumInputChannels());
        const auto length = static_cast<std::size_t> (seconds * 48000.0);
        const auto amplitude = std::pow (10.0f, peakDb / 20.0f);
        std::vector<std::vector<float>> input ((std::size_t) channels, std::vector<float> (length));
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto value =
                amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) i / 48000.0f);
            for (auto& channel : input)
                channel[i] = value;
        }
        runBlocks (processor, input, 512);
    }

    /** Waits until the meter's workers have drained everything fed. */
    bool drained()
    {
        const auto meter = processor.getMeter();
        return meter != nullptr &&
               eventually (
                   [&meter]
                   {
                       const auto filled = [] (auto& ring, std::mutex& ringMutex)
                       {
                           std::lock_guard lock (ringMutex);
                           return !ring.empty();
                       };
                       return filled (meter->momentaryDisplay, meter->momentaryDisplayMutex) &&
                              filled (meter->truePeakDisplay, meter->truePeakDisplayMutex) &&
                              filled (meter->rmsDisplay, meter->rmsDisplayMutex) &&
                              (meter->channelTruePeakDisplay.empty() ||
                               filled (meter->channelTruePeakDisplay.back(), meter->channelTruePeakMutex)) &&
                              (meter->channelRmsDisplay.empty() ||
                               filled (meter->channelRmsDisplay.back(), meter->channelRmsMutex));
                   });
    }

    KoluLoudnessSuiteAudioProcessor processor;
};

/** The editor with the timer stopped: tests drive its ticks. */
inline std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> openEditor (KoluLoudnessSuiteAudioProcessor& processor)
{
    auto editor = std::make_unique<KoluLoudnessSuiteAudioProcessorEditor> (processor);
    editor->stopTimer();
    return editor;
}

} // namespace kolu::test
