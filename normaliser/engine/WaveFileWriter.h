#pragma once

#include "PackedSampleWriter.h"
#include "SourceFileFacts.h"

#include <array>
#include <vector>

namespace kolu
{

/** The header of a WAV file apart from its sizes. */
struct WaveFileShape
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    SampleEncoding encoding;
    /** WAVE_FORMAT_EXTENSIBLE, with this channel mask and sub-format; otherwise PCM or IEEE float. */
    bool extensible = false;
    juce::uint32 channelMask = 0;
    std::array<juce::uint8, 16> subFormat{};
    /** Chunks written between the format and the data, as they are. */
    std::vector<StoredChunk> chunks;
};

/** The complete header up to and including the data chunk's own header, for `frames` frames. An RF64 header
    (with a ds64 chunk) when `rf64`. [any thread] */
juce::MemoryBlock makeWaveHeader (const WaveFileShape& shape, juce::uint64 frames, bool rf64);

/** Writes a WAV file of the given shape: the header first, with the sizes of `expectedFrames` frames, and again
    with the true sizes when the writer is destroyed. A file that cannot hold the expected frames in a RIFF header
    is written as RF64. [pass thread] */
class WaveFileWriter : public PackedSampleWriter
{
public:
    WaveFileWriter (juce::OutputStream* stream, WaveFileShape shape, std::vector<int> sourceChannels,
                    juce::uint64 expectedFrames);
    ~WaveFileWriter() override;

private:
    WaveFileShape shape;
    bool rf64;
    juce::int64 headerStart;
};

/** The source's WAV shape to write back: its format tag, mask and chunks when it is a WAV file; otherwise the
    layout `sourceOrderMask` gives (when the source is FLAC or Ogg Vorbis and has more than two channels) and its
    comments as a RIFF INFO list. `channelOrder` receives the source channel for each output channel. [any thread] */
WaveFileShape chooseWaveShape (const juce::AudioFormatReader& source, const SourceFileFacts& facts,
                               std::vector<int>& channelOrder);

} // namespace kolu
