#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kolu
{

/** Opens a file with the first of the given formats that accepts its content, whatever its name says.
    std::runtime_error "<file name> is not a readable audio file" when the file cannot be opened or no format
    reads it. [any thread] */
std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (const juce::File& file,
                                                              juce::AudioFormatManager& formats);

/** Reads numSamples samples of every channel from the reader's position `start` into the front of the buffer;
    what lies past the end of the file reads as silence. std::runtime_error when the reader fails. [pass thread] */
void readAudioBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start,
                     int numSamples);

/** Samples per block in the passes over a file. */
constexpr int passBlockSize = 8192;

/** The next block of a pass over the whole file followed by `tail` samples of silence (which give up what a
    meter's delays still hold): at most passBlockSize samples into the front of the buffer, from the file while
    it lasts, then silence. Advances `position` (in the file) or `tail`; returns the block's length, 0 once both
    are used up. std::runtime_error when the reader fails. [pass thread] */
int readNextPassBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64& position,
                       juce::int64& tail);

/** How far a pass has come through the file, 0 to 1. [any thread] */
float passProgress (juce::int64 position, juce::int64 length) noexcept;

} // namespace kolu
