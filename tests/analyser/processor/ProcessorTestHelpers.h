#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace kolu::test
{

/** A play head that answers what the test last set: nothing, or a chosen position. */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void play (long long timeInSamples, bool playing = true)
    {
        PositionInfo info;
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        position = info;
    }
    void none() { position = {}; }

    juce::Optional<PositionInfo> position;
};

/** Gives the processor n inputs and as many outputs (stereo outputs and no inputs for n = 0). */
inline bool setInputCount (juce::AudioProcessor& processor, int n)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (n > 0 ? juce::AudioChannelSet::discreteChannels (n) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (n > 0 ? n : 2));
    return processor.setBusesLayout (layout);
}

/** Runs the channels through processBlock in blocks; returns what came out. */
inline std::vector<std::vector<float>> runBlocks (juce::AudioProcessor& processor,
                                                  const std::vector<std::vector<float>>& input, int blockSize,
                                                  const std::function<void (long long)>& beforeBlock = {})
{
    const auto channels = static_cast<int> (input.size());
    const auto length = static_cast<long long> (input.front().size());
    std::vector<std::vector<float>> output (input.size());
    juce::AudioBuffer<float> buffer (std::max (channels, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (long long start = 0; start < length; start += blockSize)
    {
        const int n = static_cast<int> (std::min<long long> (blockSize, length - start));
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, n);
        if (beforeBlock)
            beforeBlock (start);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            output[(std::size_t) c].insert (output[(std::size_t) c].end(), buffer.getReadPointer (c),
                                            buffer.getReadPointer (c) + n);
    }
    return output;
}

/** Waits, up to a generous limit, until the condition holds; false when it never did. */
inline bool eventually (const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

} // namespace kolu::test
