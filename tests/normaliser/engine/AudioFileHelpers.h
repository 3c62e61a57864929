/*
 * Gives tests a round trip through real audio files: writeAudioFile turns per-channel float
 * vectors into a WAV, AIFF, FLAC or Ogg Vorbis file through the JUCE writer that makeFormat picks,
 * readAudioFile decodes a file back into the same Channels shape along with its header facts, and
 * measureWithReference feeds such channels to libebur128 for a loudness and true peak to check the
 * engine against. Channels is indexed by channel first, then by sample, and every channel must
 * hold at least as many samples as the first. The file overload measures the decoded samples, not
 * the ones that were written.
 */
#pragma once

// Writing test files in every format the normaliser reads, reading them back, and measuring them with an
// independent meter (libebur128).
#include <juce_audio_formats/juce_audio_formats.h>

#include "core/ReferenceMeasurement.h"

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kolu::test
{
using Channels = std::vector<std::vector<float>>;

enum class FileFormat
{
    wav,
    aiff,
    flac,
    ogg,
};

inline std::unique_ptr<juce::AudioFormat> makeFormat (FileFormat format)
{
    switch (format)
    {
        case FileFormat::wav:
            return std::make_unique<juce::WavAudioFormat>();
        case FileFormat::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case FileFormat::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case FileFormat::ogg:
            return std::make_unique<juce::OggVorbisAudioFormat>();
    }
    // Reached only by a value outside the four enumerators.
    return nullptr;
}

/** Writes the channels as a file; a WAV file declares `layout` in a WAVE_FORMAT_EXTENSIBLE header when it names
    speakers (discrete channels declare nothing). */
inline void writeAudioFile (const juce::File& file, FileFormat format, double sampleRate, int bitsPerSample,
                            const Channels& channels, std::optional<juce::AudioChannelSet> layout = std::nullopt,
                            const juce::StringPairArray& metadata = {})
{
    // Removes any earlier file first, because a JUCE FileOutputStream opened on an existing file
    // writes at its end rather than replacing it.
    file.deleteFile();
    auto audioFormat = makeFormat (format);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        throw std::runtime_error ("cannot create " + file.getFullPathName().toStdString());
    const auto numChannels = static_cast<int> (channels.size());
    // With no layout given, the set is discrete channels of the vector count; for example, six
    // vectors give six discrete channels.
    const auto channelSet = layout.value_or (juce::AudioChannelSet::discreteChannels (numChannels));
    const int quality = format == FileFormat::ogg ? 8 : 0; // the best Vorbis quality the framework offers
    // Only the WAV writer is given the channel set, so only a WAV file can carry a declared
    // layout; AIFF, FLAC and Ogg writers get just a channel count.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format == FileFormat::wav
            ? audioFormat->createWriterFor (stream.get(), sampleRate, channelSet, bitsPerSample, metadata, quality)
            : audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels),
                                            bitsPerSample, metadata, quality));
    if (writer == nullptr)
        throw std::runtime_error ("no writer for " + file.getFullPathName().toStdString());
    // The writer now owns the stream and deletes it; releasing only after the null check lets the
    // unique_ptr still free the stream when no writer could be made.
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // Every channel is written for the first channel's length, and the writer is destroyed on
    // return, which ends and closes the file.
    if (!writer->writeFromFloatArrays (pointers.data(), numChannels, static_cast<int> (channels[0].size())))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

struct AudioFileContent
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloatingPoint = false;
    juce::String formatName;
    juce::StringPairArray metadata;
    juce::AudioChannelSet layout;
    Channels channels;
};

inline AudioFileContent readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The format is chosen among the basic formats registered above; a file none of them accepts
    // gives null and a thrown error.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());
    AudioFileContent content;
    content.sampleRate = reader->sampleRate;
    content.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    content.isFloatingPoint = reader->usesFloatingPointData;
    content.formatName = reader->getFormatName();
    content.metadata = reader->metadataValues;
    content.layout = reader->getChannelLayout();
    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);
    // Reads the whole file as floats whatever its bit depth; for example, a 16-bit sample of 16384
    // reads back as 16384 / 32768 = 0.5.
    reader->read (&buffer, 0, length, 0, true, true);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        content.channels.emplace_back (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + length);
    return content;
}

struct ReferenceMeasurement
{
    double integratedLoudness = 0.0;
    double truePeakDb = 0.0;
};

/** Integrated loudness and true peak after libebur128. `channelTypes` gives each channel's role
    (EBUR128_LEFT, EBUR128_UNUSED for LFE, ...); without it libebur128's default order applies. */
inline ReferenceMeasurement measureWithReference (const Channels& channels, double sampleRate,
                                                  const std::vector<int>& channelTypes = {})
{
    const auto numChannels = static_cast<unsigned int> (channels.size());
    ReferenceState state (
        ebur128_init (numChannels, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (state == nullptr)
        throw std::runtime_error ("the reference meter cannot be set up");
    // Only the channels that channelTypes covers get a role; any further channel keeps
    // libebur128's default for its index.
    for (unsigned int channel = 0; channel < channelTypes.size(); ++channel)
        ebur128_set_channel (state.get(), channel, channelTypes[channel]);

    // libebur128 takes interleaved frames, all channels of one instant in turn: with six channels,
    // sample 10 of channel 3 goes to index 10 * 6 + 3 = 63.
    const auto length = channels[0].size();
    std::vector<float> interleaved (length * numChannels);
    for (size_t i = 0; i < length; ++i)
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            interleaved[i * numChannels + channel] = channels[channel][i];
    addReferenceFrames (state.get(), interleaved.data(), length);

    ReferenceMeasurement result;
    ebur128_loudness_global (state.get(), &result.integratedLoudness);
    result.truePeakDb = readReferenceMaxTruePeak (state.get(), static_cast<int> (numChannels));
    return result;
}

// Measures what the file decodes to, so for Ogg Vorbis it sees the lossy samples a reader gets
// rather than the ones that were written.
inline ReferenceMeasurement measureWithReference (const juce::File& file, const std::vector<int>& channelTypes = {})
{
    const auto content = readAudioFile (file);
    return measureWithReference (content.channels, content.sampleRate, channelTypes);
}
} // namespace kolu::test
