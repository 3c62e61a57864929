#pragma once

#include "PluginEditor.h"

#include "../processor/ProcessorTestHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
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

    /** Waits until the meter's workers have drained everything fed: every display ring holds values and none has
        changed for several of the workers' 20 ms cycles. Rings merely holding a value would let a reader see one
        channel's ring a cycle ahead of the other's, or the short-term ring still empty, on a loaded machine. */
    bool drained()
    {
        const auto meter = processor.getMeter();
        if (meter == nullptr)
            return false;
        std::vector<double> previous;
        auto unchangedSince = std::chrono::steady_clock::now();
        return eventually (
            [&]
            {
                std::vector<double> current;
                bool allFilled = true;
                const auto take = [&] (const boost::circular_buffer<float>& ring, std::mutex& ringMutex)
                {
                    std::lock_guard lock (ringMutex);
                    allFilled = allFilled && !ring.empty();
                    double sum = 0.0;
                    for (const auto value : ring)
                        sum += std::isfinite (value) ? (double) value : 0.0;
                    current.push_back ((double) ring.size());
                    current.push_back (sum);
                };
                take (meter->momentaryDisplay, meter->momentaryDisplayMutex);
                take (meter->shortTermDisplay, meter->shortTermDisplayMutex);
                take (meter->truePeakDisplay, meter->truePeakDisplayMutex);
                take (meter->rmsDisplay, meter->rmsDisplayMutex);
                for (const auto& ring : meter->channelTruePeakDisplay)
                    take (ring, meter->channelTruePeakMutex);
                for (const auto& ring : meter->channelRmsDisplay)
                    take (ring, meter->channelRmsMutex);
                const auto now = std::chrono::steady_clock::now();
                if (!allFilled || current != previous)
                {
                    previous = std::move (current);
                    unchangedSince = now;
                    return false;
                }
                return now - unchangedSince >= std::chrono::milliseconds (120);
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
