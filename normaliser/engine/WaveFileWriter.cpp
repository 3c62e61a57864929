/*
 * Builds WAV and RF64 headers from a WaveFileShape, chooses that shape for a source, and writes
 * files with it. chooseWaveShape takes the format, speaker mask, channel order and metadata chunks
 * from the source reader and its facts. WaveFileWriter writes makeWaveHeader's header for the
 * expected frames at construction and leaves the samples to PackedSampleWriter. On destruction it
 * pads the data to an even length and rewrites the header at headerStart with the frames actually
 * written. The header's length depends only on the shape and the rf64 flag, which are fixed at
 * construction, so the rewrite fits exactly over the first header.
 */
#include "WaveFileWriter.h"

#include "DeclaredChannelLayout.h"
#include "RiffInfoList.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kolu
{

namespace
{
constexpr juce::uint16 wavePcm = 1;
constexpr juce::uint16 waveIeeeFloat = 3;
constexpr juce::uint16 waveExtensible = 0xfffe;
// Written both as the RF64 placeholder and as the cap for any size too large for a 32-bit field.
constexpr juce::uint32 unknownSize = 0xffffffffu;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: the format tag in the first two bytes, then a fixed tail.
std::array<juce::uint8, 16> subFormatOfTag (juce::uint16 tag)
{
    // Only the tag's low byte varies; the callers pass only the PCM and IEEE float tags.
    return { static_cast<juce::uint8> (tag),
             0x00,
             0x00,
             0x00,
             0x00,
             0x00,
             0x10,
             0x00,
             0x80,
             0x00,
             0x00,
             0xaa,
             0x00,
             0x38,
             0x9b,
             0x71 };
}

void writeId (juce::OutputStream& out, const char* id) { out.write (id, 4); }

// 40 is the 16 basic bytes plus a 2-byte extension size and its 22 bytes; 18 is 16 plus an
// extension size of 0.
int fmtChunkSize (const WaveFileShape& shape) { return shape.extensible ? 40 : shape.encoding.isFloat ? 18 : 16; }

// Everything after the RIFF size field up to the samples.
juce::uint64 headerSizeAfterRiff (const WaveFileShape& shape, bool rf64)
{
    // 4 bytes for the WAVE id, the ds64 chunk's 8-byte header and 28-byte body for RF64, then the
    // fmt chunk's header and body. For stereo 16-bit PCM with no extra chunks this gives 4 + 8 +
    // 16 + 8 = 36.
    juce::uint64 size = 4 + (rf64 ? 8 + 28 : 0) + 8 + static_cast<juce::uint64> (fmtChunkSize (shape));
    if (shape.encoding.isFloat)
        size += 8 + 4;
    for (const auto& chunk : shape.chunks)
        size += chunk.paddedSize();
    return size + 8;
}

juce::uint64 riffSize (const WaveFileShape& shape, juce::uint64 frames, bool rf64)
{
    const auto dataBytes = frames * static_cast<juce::uint64> (shape.encoding.bytesPerSample() * shape.numChannels);
    // An odd data length is followed by one pad byte, which the RIFF size includes.
    return headerSizeAfterRiff (shape, rf64) + dataBytes + (dataBytes & 1);
}

juce::uint32 sizeOrUnknown (juce::uint64 size)
{
    return size > unknownSize ? unknownSize : static_cast<juce::uint32> (size);
}

// A bext chunk of version 2 or later states the source's loudness and true peak, which the normalisation changed:
// those fields are marked as unknown rather than left wrong.
StoredChunk withoutSourceLoudness (StoredChunk chunk)
{
    constexpr size_t versionOffset = 346, loudnessOffset = 412, numLoudnessFields = 5;
    // A bext chunk too short to hold the loudness fields is copied unchanged.
    if (!chunk.hasId ("bext") || chunk.data.getSize() < loudnessOffset + 2 * numLoudnessFields)
        return chunk;
    auto* bytes = static_cast<juce::uint8*> (chunk.data.getData());
    // The version is read as a little-endian 16-bit value.
    const auto version = bytes[versionOffset] | (bytes[versionOffset + 1] << 8);
    if (version < 2)
        return chunk;
    for (size_t field = 0; field < numLoudnessFields; ++field)
    {
        // Each field becomes the bytes ff 7f, which is 0x7fff read little-endian.
        bytes[loudnessOffset + 2 * field] = 0xff;
        bytes[loudnessOffset + 2 * field + 1] = 0x7f;
    }
    return chunk;
}

// AIFF's text chunks under the comment names a RIFF INFO list takes.
juce::StringPairArray commentsOfAiffChunks (const std::vector<StoredChunk>& chunks)
{
    const std::pair<const char*, const char*> names[] = {
        { "NAME", "TITLE" }, { "AUTH", "ARTIST" }, { "(c) ", "COPYRIGHT" }, { "ANNO", "COMMENT" }
    };
    juce::StringPairArray comments;
    // For each name, the first matching chunk wins, and trailing NUL characters are trimmed from
    // its text.
    for (const auto& chunk : chunks)
        for (const auto& [id, field] : names)
            if (chunk.hasId (id) && !comments.containsKey (field))
                comments.set (field, chunk.data.toString().trimCharactersAtEnd (juce::String::charToString (0)));
    return comments;
}
} // namespace

juce::MemoryBlock makeWaveHeader (const WaveFileShape& shape, juce::uint64 frames, bool rf64)
{
    const auto& encoding = shape.encoding;
    const auto bytesPerFrame = static_cast<juce::uint64> (encoding.bytesPerSample() * shape.numChannels);
    const auto dataBytes = frames * bytesPerFrame;
    const auto riff = riffSize (shape, frames, rf64);

    juce::MemoryOutputStream out;
    writeId (out, rf64 ? "RF64" : "RIFF");
    // RF64 puts the placeholder here and the true sizes in the ds64 chunk.
    out.writeInt (static_cast<int> (rf64 ? unknownSize : sizeOrUnknown (riff)));
    writeId (out, "WAVE");
    if (rf64)
    {
        writeId (out, "ds64");
        out.writeInt (28);
        out.writeInt64 (static_cast<juce::int64> (riff));
        out.writeInt64 (static_cast<juce::int64> (dataBytes));
        out.writeInt64 (static_cast<juce::int64> (frames));
        out.writeInt (0); // no table of other chunks' sizes
    }

    writeId (out, "fmt ");
    out.writeInt (fmtChunkSize (shape));
    out.writeShort (static_cast<short> (shape.extensible   ? waveExtensible
                                        : encoding.isFloat ? waveIeeeFloat
                                                           : wavePcm));
    out.writeShort (static_cast<short> (shape.numChannels));
    out.writeInt (static_cast<int> (shape.sampleRate));
    // The byte rate is bytes per frame × rate; for example 4 × 44100 = 176400.
    out.writeInt (static_cast<int> (static_cast<double> (bytesPerFrame) * shape.sampleRate));
    out.writeShort (static_cast<short> (bytesPerFrame));
    out.writeShort (static_cast<short> (encoding.bitsPerSample));
    if (shape.extensible)
    {
        // The extension size is 22, and the valid bits equal the container's bits per sample.
        out.writeShort (22);
        out.writeShort (static_cast<short> (encoding.bitsPerSample));
        out.writeInt (static_cast<int> (shape.channelMask));
        out.write (shape.subFormat.data(), shape.subFormat.size());
    }
    else if (encoding.isFloat)
    {
        out.writeShort (0); // no extension
    }

    // Every format but PCM states its length in frames in a fact chunk.
    if (encoding.isFloat)
    {
        writeId (out, "fact");
        out.writeInt (4);
        // The frame count is capped like the other 32-bit sizes, or set to the placeholder for
        // RF64.
        out.writeInt (static_cast<int> (rf64 ? unknownSize : sizeOrUnknown (frames)));
    }

    for (const auto& chunk : shape.chunks)
    {
        out.write (chunk.id.data(), 4);
        // The size field states the unpadded length; an odd chunk gets a zero pad byte after it.
        out.writeInt (static_cast<int> (chunk.data.getSize()));
        out << chunk.data;
        if ((chunk.data.getSize() & 1) != 0)
            out.writeByte (0);
    }

    writeId (out, "data");
    out.writeInt (static_cast<int> (rf64 ? unknownSize : sizeOrUnknown (dataBytes)));
    return out.getMemoryBlock();
}

// The byte limit passed on is the maximum for RF64 files. For RIFF it is the data that still fits
// the 32-bit RIFF size after this header, less one byte left for the pad, so that header + data +
// pad never exceeds the cap. headerStart is taken before the header is written so that the
// destructor can return to it.
WaveFileWriter::WaveFileWriter (juce::OutputStream* stream, WaveFileShape fileShape, std::vector<int> sourceChannels,
                                juce::uint64 expectedFrames)
    : PackedSampleWriter (stream, "WAV file", fileShape.sampleRate, fileShape.numChannels, fileShape.encoding,
                          std::move (sourceChannels),
                          riffSize (fileShape, expectedFrames, false) > unknownSize
                              ? std::numeric_limits<juce::uint64>::max()
                              : unknownSize - headerSizeAfterRiff (fileShape, false) - 1),
      shape (std::move (fileShape)), rf64 (riffSize (shape, expectedFrames, false) > unknownSize),
      headerStart (stream->getPosition())
{
    *output << makeWaveHeader (shape, expectedFrames, rf64);
}

WaveFileWriter::~WaveFileWriter()
{
    // The pad byte goes in before the header is rewritten, while the stream is still at the data's
    // end.
    if ((getDataBytesWritten() & 1) != 0)
        output->writeByte (0);
    // If the stream cannot seek, the header keeps the sizes of the expected frames.
    if (output->setPosition (headerStart))
        *output << makeWaveHeader (shape, getFramesWritten(), rf64);
}

WaveFileShape chooseWaveShape (const juce::AudioFormatReader& source, const SourceFileFacts& facts,
                               std::vector<int>& channelOrder)
{
    WaveFileShape shape;
    shape.sampleRate = source.sampleRate;
    shape.numChannels = static_cast<int> (source.numChannels);
    shape.encoding.bitsPerSample = static_cast<int> (source.bitsPerSample);
    // Only 32-bit float data is stored as IEEE float; other float depths get isFloat false.
    shape.encoding.isFloat = source.usesFloatingPointData && source.bitsPerSample == 32;
    // 8-bit samples are written as unsigned bytes.
    shape.encoding.unsignedBytes = source.bitsPerSample == 8;
    channelOrder.clear();

    // More than two channels need WAVE_FORMAT_EXTENSIBLE, whose mask says which speaker each one feeds.
    if (facts.container == SourceFileFacts::Container::wave)
    {
        // The source's mask is copied only from an extensible source; a plain source with more
        // than two channels gets mask 0.
        shape.extensible = facts.waveFormatTag == waveExtensible || shape.numChannels > 2;
        shape.channelMask = facts.waveFormatTag == waveExtensible ? facts.channelMask : 0;
        for (const auto& chunk : facts.metadataChunks)
            shape.chunks.push_back (withoutSourceLoudness (chunk));
    }
    else
    {
        shape.extensible = shape.numChannels > 2;
        if (shape.extensible)
            if (const auto layout = getDeclaredChannelLayout (source))
                if (const auto bits = waveSpeakerBitsOfLayout (*layout); !bits.empty())
                {
                    // WAV stores the speakers in the order of their bits, which is not every codec's order.
                    channelOrder.resize (bits.size());
                    // Speaker bits {2,0,1} give the order [1,2,0], so output channel 0 takes
                    // source channel 1. The mask then gets bits 0, 1 and 2.
                    std::iota (channelOrder.begin(), channelOrder.end(), 0);
                    std::sort (channelOrder.begin(), channelOrder.end(),
                               [&bits] (int a, int b)
                               { return bits[static_cast<size_t> (a)] < bits[static_cast<size_t> (b)]; });
                    for (const auto bit : bits)
                        shape.channelMask |= 1u << bit;
                }
        // AIFF text chunks are renamed to INFO fields; other containers pass their comments on as
        // they are.
        const auto comments = facts.container == SourceFileFacts::Container::aiff
                                  ? commentsOfAiffChunks (facts.metadataChunks)
                                  : facts.comments;
        // A LIST chunk is added only when some comment produced content.
        if (auto list = makeRiffInfoList (comments); list.getSize() > 0)
            shape.chunks.push_back ({ { 'L', 'I', 'S', 'T' }, std::move (list) });
    }

    // The source's sub-format is kept only when the source was extensible; a sub-format of all
    // zero bytes counts as absent and is replaced with the one for the chosen encoding.
    const bool keepsSourceSubFormat =
        facts.waveFormatTag == waveExtensible &&
        std::any_of (facts.waveSubFormat.begin(), facts.waveSubFormat.end(), [] (juce::uint8 b) { return b != 0; });
    shape.subFormat =
        keepsSourceSubFormat ? facts.waveSubFormat : subFormatOfTag (shape.encoding.isFloat ? waveIeeeFloat : wavePcm);
    return shape;
}

} // namespace kolu
