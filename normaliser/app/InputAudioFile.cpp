/*
 * Opens audio files through a buffered stream and reads blocks of them into a float buffer,
 * turning each failure into a std::runtime_error whose text can be shown as a notice.
 */
#include "InputAudioFile.h"

#include <stdexcept>

namespace
{
constexpr int inputBufferBytes = 8192;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFileReader (const juce::File& file, juce::AudioFormatManager& formats)
{
    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->openedOk() && !file.isDirectory())
    {
        // The true argument gives the buffered stream ownership of the released file stream, so it
        // is deleted along with the buffered stream.
        auto stream = std::make_unique<juce::BufferedInputStream> (fileStream.release(), inputBufferBytes, true);
        if (auto* reader = formats.createReaderFor (std::move (stream)))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }
    throw std::runtime_error ((file.getFileName() + " is not a readable audio file").toStdString());
}

void readAudioBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start,
                     int numSamples)
{
    buffer.clear (0, numSamples);
    if (!reader.read (&buffer, 0, numSamples, start, true, true))
        throw std::runtime_error ("The audio file could not be read at sample " + std::to_string (start));
}
