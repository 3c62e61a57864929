/*
 * Opens an audio file by its content and feeds the passes over it block by block.
 * readNextPassBlock serves the file in blocks of at most passBlockSize samples and then a silent
 * tail, while readAudioBlock does the reading and turns a reader failure into std::runtime_error.
 */
#include "InputAudioFile.h"

#include <algorithm>

#include <stdexcept>

namespace kolu
{

namespace
{
constexpr int inputBufferBytes = 8192;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (const juce::File& file, juce::AudioFormatManager& formats)
{
    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->openedOk() && !file.isDirectory())
    {
        // The buffered stream takes ownership of the file stream, so release() hands the stream
        // over instead of leaving it with two owners.
        auto stream = std::make_unique<juce::BufferedInputStream> (fileStream.release(), inputBufferBytes, true);
        if (auto* reader = formats.createReaderFor (std::move (stream)))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    // A stream that did not open, a directory and content that no format reads all end here with
    // the same message.
    throw std::runtime_error ((file.getFileName() + " is not a readable audio file").toStdString());
}

void readAudioBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start,
                     int numSamples)
{
    // Cleared first so that whatever the read leaves untouched is silence, not the previous
    // block's audio.
    buffer.clear (0, numSamples);
    if (!reader.read (&buffer, 0, numSamples, start, true, true))
        throw std::runtime_error ("The audio file could not be read at sample " + std::to_string (start));
}

int readNextPassBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64& position,
                       juce::int64& tail)
{
    const auto length = reader.lengthInSamples;
    if (position < length)
    {
        // For example, with a length of 20000 and position 16384, the block is 3616 samples long
        // and position ends at the length.
        const auto n = static_cast<int> (std::min<juce::int64> (length - position, passBlockSize));
        readAudioBlock (reader, buffer, position, n);
        position += n;
        return n;
    }
    // Past the file's end: with a tail of 10000, the blocks are 8192 and then 1808 silent samples,
    // then 0.
    const auto n = static_cast<int> (std::min<juce::int64> (tail, passBlockSize));
    buffer.clear (0, n);
    tail -= n;
    return n;
}

float passProgress (juce::int64 position, juce::int64 length) noexcept
{
    // A zero-length file reads as finished instead of dividing by zero.
    return position >= length ? 1.0f
                              : static_cast<float> (static_cast<double> (position) / static_cast<double> (length));
}

} // namespace kolu
