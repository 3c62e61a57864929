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

    /** Brings everything fed into the meter's histories and display rings, as its workers would, and tells whether
        every display ring then holds values. The meter drains on this thread with its workers held off, so that a
        reader never sees one channel's ring a cycle ahead of the other's, or the short-term ring still empty, however
        late a loaded machine runs the workers. */
    bool drained()
    {
        const auto meter = processor.getMeter();
        if (meter == nullptr)
            return false;
        meter->drainNow();
        bool allFilled = true;
        const auto check = [&] (const boost::circular_buffer<float>& ring, std::mutex& ringMutex)
        {
            std::lock_guard lock (ringMutex);
            allFilled = allFilled && !ring.empty();
        };
        check (meter->momentaryDisplay, meter->momentaryDisplayMutex);
        check (meter->shortTermDisplay, meter->shortTermDisplayMutex);
        check (meter->truePeakDisplay, meter->truePeakDisplayMutex);
        check (meter->rmsDisplay, meter->rmsDisplayMutex);
        for (const auto& ring : meter->channelTruePeakDisplay)
            check (ring, meter->channelTruePeakMutex);
        for (const auto& ring : meter->channelRmsDisplay)
            check (ring, meter->channelRmsMutex);
        return allFilled;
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
