/*
 * Builds AIFF and AIFF-C headers, writes files with them, and chooses the form a file is written
 * in. makeAiffHeader lays out FORM, an FVER chunk for AIFF-C, COMM, the kept chunks and the start
 * of SSND. Any chunk of odd length is padded with a byte, and each size is capped at 32 bits.
 * AiffFileWriter writes the header for the expected frame count when built. When destroyed, it
 * pads odd sample data and rewrites the header in place with the frames actually written.
 * chooseAiffShape keeps an AIFF source's form and chunks, or turns another source's text tags into
 * AIFF text chunks.
 */
#include "AiffFileWriter.h"

#include "RiffInfoList.h"

#include <cmath>

namespace kolu
{

namespace
{
constexpr juce::uint64 largestChunkSize = 0xffffffffu;
constexpr int aifcVersion1 = static_cast<int> (0xa2805140u);

bool isCompression (const std::array<char, 4>& type, const char* name)
{
    return std::equal (type.begin(), type.end(), name);
}

juce::uint64 commonChunkSize (const AiffFileShape& shape)
{
    // The COMM body is 18 bytes: channels 2, frames 4, bits 2 and rate 10. AIFF-C adds the 4-byte
    // type and the stored name. For "fl32", with its 22-byte name block, that gives 18 + 4 + 22 =
    // 44.
    return 18 + (shape.isAifc ? 4 + shape.compressionName.getSize() : 0);
}

juce::uint64 dataBytesOf (const AiffFileShape& shape, juce::uint64 frames)
{
    return frames * static_cast<juce::uint64> (shape.encoding.bytesPerSample() * shape.numChannels);
}

// Everything after the FORM size field up to the first sample, and with the samples the FORM size.
juce::uint64 headerSizeAfterForm (const AiffFileShape& shape)
{
    // The counts are the form type (4), the FVER chunk for AIFF-C (12), the COMM header (8), then
    // the body and any pad byte. Each kept chunk adds its padded size.
    auto size = 4 + (shape.isAifc ? 8 + 4 : 0) + 8 + commonChunkSize (shape) + (commonChunkSize (shape) & 1);
    for (const auto& chunk : shape.chunks)
        size += chunk.paddedSize();
    // The last 16 bytes are the SSND chunk header and its offset and block-size fields. Plain AIFF
    // with no chunks totals 4 + 8 + 18 + 16 = 46.
    return size + 8 + 8;
}

juce::uint64 formSize (const AiffFileShape& shape, juce::uint64 frames)
{
    const auto dataBytes = dataBytesOf (shape, frames);
    // For 1000 frames of 16-bit stereo, the data is 4000 bytes, so the FORM size is 46 + 4000 =
    // 4046, with no pad byte.
    return headerSizeAfterForm (shape) + dataBytes + (dataBytes & 1);
}

// The sample rate as the 80-bit extended float AIFF stores: sign and 15-bit exponent, then a 64-bit mantissa
// whose top bit is the integer part.
void writeExtended (juce::OutputStream& out, double value)
{
    juce::uint8 bytes[10] = {};
    if (value > 0.0)
    {
        int exponent = 0;
        const auto fraction = std::frexp (value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
        // The fraction is in [0.5, 1), so scaling by 2^64 fits in 64 bits and sets the top bit.
        // For 44100 the exponent is 16, so the biased exponent is 15 + 16383 = 16398.
        const auto mantissa = static_cast<juce::uint64> (std::ldexp (fraction, 64));
        const auto biased = exponent - 1 + 16383;
        bytes[0] = static_cast<juce::uint8> ((biased >> 8) & 0x7f);
        bytes[1] = static_cast<juce::uint8> (biased & 0xff);
        for (int i = 0; i < 8; ++i)
            bytes[2 + i] = static_cast<juce::uint8> (mantissa >> (56 - 8 * i));
    }
    // Zero or a negative rate leaves all ten bytes zero.
    out.write (bytes, sizeof (bytes));
}

juce::MemoryBlock pascalString (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto size = text.getNumBytesAsUTF8();
    const auto count = static_cast<juce::uint8> (size);
    block.append (&count, 1);
    block.append (text.toRawUTF8(), size);
    // The count byte plus the text is padded to an even length. "32-bit floating point" is 21
    // bytes, which with its count byte makes 22, so no pad is added.
    if ((block.getSize() & 1) != 0)
        block.append ("", 1);
    return block;
}

std::vector<StoredChunk> textChunksOfComments (const juce::StringPairArray& comments)
{
    // Only the four fields listed here become AIFF chunks, and only where their value is not
    // empty.
    const std::pair<const char*, std::array<char, 4>> names[] = { { "TITLE", { 'N', 'A', 'M', 'E' } },
                                                                  { "ARTIST", { 'A', 'U', 'T', 'H' } },
                                                                  { "COPYRIGHT", { '(', 'c', ')', ' ' } },
                                                                  { "COMMENT", { 'A', 'N', 'N', 'O' } } };
    std::vector<StoredChunk> chunks;
    for (const auto& [field, id] : names)
        if (const auto value = comments.getValue (field, {}); value.isNotEmpty())
            chunks.push_back ({ id, juce::MemoryBlock (value.toRawUTF8(), value.getNumBytesAsUTF8()) });
    return chunks;
}
} // namespace

juce::MemoryBlock makeAiffHeader (const AiffFileShape& shape, juce::uint64 frames)
{
    const auto dataBytes = dataBytesOf (shape, frames);
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // Sizes beyond 32 bits are clamped here. aiffCanHold lets a caller find out beforehand.
    out.writeIntBigEndian (static_cast<int> (std::min (formSize (shape, frames), largestChunkSize)));
    out.write (shape.isAifc ? "AIFC" : "AIFF", 4);
    if (shape.isAifc)
    {
        out.write ("FVER", 4);
        out.writeIntBigEndian (4);
        out.writeIntBigEndian (aifcVersion1);
    }

    out.write ("COMM", 4);
    out.writeIntBigEndian (static_cast<int> (commonChunkSize (shape)));
    out.writeShortBigEndian (static_cast<short> (shape.numChannels));
    out.writeIntBigEndian (static_cast<int> (std::min (frames, largestChunkSize)));
    out.writeShortBigEndian (static_cast<short> (shape.encoding.bitsPerSample));
    writeExtended (out, shape.sampleRate);
    if (shape.isAifc)
    {
        out.write (shape.compressionType.data(), 4);
        out << shape.compressionName;
    }
    if ((commonChunkSize (shape) & 1) != 0)
        out.writeByte (0);

    for (const auto& chunk : shape.chunks)
    {
        out.write (chunk.id.data(), 4);
        // The size written is the unpadded data length. The pad byte after it is not counted.
        out.writeIntBigEndian (static_cast<int> (chunk.data.getSize()));
        out << chunk.data;
        if ((chunk.data.getSize() & 1) != 0)
            out.writeByte (0);
    }

    out.write ("SSND", 4);
    out.writeIntBigEndian (static_cast<int> (std::min (8 + dataBytes, largestChunkSize)));
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    return out.getMemoryBlock();
}

bool aiffCanHold (const AiffFileShape& shape, juce::uint64 frames)
{
    return formSize (shape, frames) <= largestChunkSize;
}

// The value given to the base is the 32-bit limit minus the header and one pad byte. The stream
// position is kept so the destructor can rewrite the header there.
AiffFileWriter::AiffFileWriter (juce::OutputStream* stream, AiffFileShape fileShape, juce::uint64 expectedFrames)
    : PackedSampleWriter (stream, "AIFF file", fileShape.sampleRate, fileShape.numChannels, fileShape.encoding, {},
                          largestChunkSize - headerSizeAfterForm (fileShape) - 1),
      shape (std::move (fileShape)), headerStart (stream->getPosition())
{
    *output << makeAiffHeader (shape, expectedFrames);
}

AiffFileWriter::~AiffFileWriter()
{
    if ((getDataBytesWritten() & 1) != 0)
        output->writeByte (0);
    // If the stream cannot seek back, the header written at construction, sized for the expected
    // frames, stays.
    if (output->setPosition (headerStart))
        *output << makeAiffHeader (shape, getFramesWritten());
}

AiffFileShape chooseAiffShape (const juce::AudioFormatReader& source, const SourceFileFacts& facts)
{
    AiffFileShape shape;
    shape.sampleRate = source.sampleRate;
    shape.numChannels = static_cast<int> (source.numChannels);
    shape.encoding.bitsPerSample = static_cast<int> (source.bitsPerSample);
    // Only 32-bit float data is written as float.
    shape.encoding.isFloat = source.usesFloatingPointData && source.bitsPerSample == 32;

    if (facts.container == SourceFileFacts::Container::aiff)
    {
        shape.isAifc = facts.isAifc;
        if (shape.isAifc)
        {
            shape.compressionType = facts.compressionType;
            shape.compressionName = facts.compressionName;
        }
        shape.chunks = facts.metadataChunks;
    }
    else
    {
        // For a source that is not AIFF, tags come from its comments and from any RIFF LIST
        // chunk's INFO fields. The merged result becomes the text chunks.
        juce::StringPairArray comments = facts.comments;
        for (const auto& chunk : facts.metadataChunks)
            if (chunk.hasId ("LIST"))
                comments.addArray (readRiffInfoList (chunk.data));
        shape.chunks = textChunksOfComments (comments);
    }

    // Floats need AIFF-C; little-endian integers are AIFF-C's "sowt".
    if (shape.encoding.isFloat && !(shape.isAifc && (isCompression (shape.compressionType, "fl32") ||
                                                     isCompression (shape.compressionType, "FL32"))))
    {
        shape.isAifc = true;
        shape.compressionType = { 'f', 'l', '3', '2' };
        shape.compressionName = pascalString ("32-bit floating point");
    }
    // Samples are big-endian except for AIFF-C "sowt".
    shape.encoding.bigEndian = !(shape.isAifc && isCompression (shape.compressionType, "sowt"));
    return shape;
}

} // namespace kolu
