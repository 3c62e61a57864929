#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kolu
{

/** A chunk of a WAV or AIFF file, as stored (without its header and pad byte). */
struct StoredChunk
{
    std::array<char, 4> id{};
    juce::MemoryBlock data;

    bool hasId (const char* name) const noexcept { return std::equal (id.begin(), id.end(), name); }

    /** Its size in a file: header, data and a pad byte after odd-sized data. */
    juce::uint64 paddedSize() const noexcept { return 8 + data.getSize() + (data.getSize() & 1); }
};

/** What the source file says beyond its samples, for writing a normalised copy in the same form. */
struct SourceFileFacts
{
    enum class Container
    {
        unknown,
        wave,
        aiff,
        flac,
        ogg,
    };
    Container container = Container::unknown;

    // WAV: the fmt chunk's format tag; for WAVE_FORMAT_EXTENSIBLE also its channel mask and sub-format.
    juce::uint16 waveFormatTag = 0;
    juce::uint32 channelMask = 0;
    std::array<juce::uint8, 16> waveSubFormat{};

    // AIFF: whether it is AIFF-C, and then its compression type and name (the name as stored: a count, the
    // characters and a pad byte to an even length).
    bool isAifc = false;
    std::array<char, 4> compressionType{};
    juce::MemoryBlock compressionName;

    /** WAV or AIFF: every chunk other than those describing the samples and the padding, in file order. */
    std::vector<StoredChunk> metadataChunks;

    /** FLAC and Ogg Vorbis: comment fields (upper case) and the first value of each. */
    juce::StringPairArray comments;
};

/** Reads the facts from the reader's own stream and puts the stream back where it was; what cannot be read is
    left out. The reader must not be reading on another thread meanwhile. [message or pass thread] */
SourceFileFacts readSourceFileFacts (juce::AudioFormatReader& source);

} // namespace kolu
