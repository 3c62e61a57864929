#pragma once

#include "KoluLimiterAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kolu::test
{
/** A host transport a test moves by hand. */
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (long long timeInSamples, bool playing, double editOriginSeconds = 0.0)
    {
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        info.setEditOriginTime (editOriginSeconds);
    }

    PositionInfo info;
};

/** Sets a parameter by identifier to a value in its own units, as the host would. */
inline void setParameter (KoluLimiterAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs a two-channel signal through processBlock in blocks of the given length, as a playing
    host would (the play head, when given, advances with the blocks). */
inline std::vector<std::vector<float>> runProcessor (KoluLimiterAudioProcessor& processor,
                                                     const std::vector<std::vector<float>>& input, int blockSize,
                                                     ScriptedPlayHead* playHead = nullptr, long long startAt = 0)
{
    std::vector<std::vector<float>> output (input.size(), std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer ((int) input.size(), blockSize);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < input[0].size(); start += (std::size_t) blockSize)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) blockSize, input[0].size() - start);
        buffer.setSize ((int) input.size(), n, false, false, true);
        for (std::size_t c = 0; c < input.size(); ++c)
            buffer.copyFrom ((int) c, 0, input[c].data() + start, n);
        if (playHead != nullptr)
            playHead->set (startAt + (long long) start, true);
        processor.processBlock (buffer, midi);
        for (std::size_t c = 0; c < input.size(); ++c)
            std::copy_n (buffer.getReadPointer ((int) c), n, output[c].begin() + (long) start);
    }
    return output;
}
} // namespace kolu::test
