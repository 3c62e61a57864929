/*
 * Gathers what a normalised copy must reproduce from its source: the container kind, the WAV
 * format tag and extensible fields, the AIFF-C compression details, the chunks worth carrying
 * over, and FLAC or Ogg Vorbis comments. readSourceFileFacts picks the kind from the reader's
 * format name and, for WAV and AIFF, from the first twelve bytes. It then walks the chunks or FLAC
 * metadata blocks on the reader's own stream and restores its position afterwards. Ogg comments
 * come from the reader's metadata instead. Damaged sizes end a walk early and oversized chunks are
 * skipped, so the facts may be partial.
 */
#include "SourceFileFacts.h"

#include <algorithm>

namespace kolu
{

namespace
{
using Container = SourceFileFacts::Container;

// A chunk larger than this (a damaged size, or a huge embedded picture) is not carried over.
constexpr juce::int64 largestKeptChunk = 64 * 1024 * 1024;

// A short read yields a zeroed id, which compares equal to none of the chunk names looked for.
std::array<char, 4> readId (juce::InputStream& in)
{
    std::array<char, 4> id{};
    if (in.read (id.data(), 4) != 4)
        id = {};
    return id;
}

bool isId (const std::array<char, 4>& id, const char* name) { return std::equal (id.begin(), id.end(), name); }

// Refuses negative sizes, sizes over largestKeptChunk and sizes running past the stream's end
// before allocating anything; only a complete read returns true.
bool readBytes (juce::InputStream& in, juce::int64 size, juce::MemoryBlock& into)
{
    if (size < 0 || size > largestKeptChunk || in.getPosition() + size > in.getTotalLength())
        return false;
    into.setSize (static_cast<size_t> (size));
    return in.read (into.getData(), static_cast<int> (size)) == static_cast<int> (size);
}

// Chunks a normalised copy does not carry over: those describing the samples, which the writer makes anew; padding;
// and PEAK and levl, which state the source's peaks that the normalisation changed.
bool isLeftOutWaveChunk (const std::array<char, 4>& id)
{
    for (const auto* name : { "fmt ", "data", "fact", "ds64", "JUNK", "junk", "PAD ", "FLLR", "PEAK", "levl" })
        if (isId (id, name))
            return true;
    return false;
}

bool isLeftOutAiffChunk (const std::array<char, 4>& id)
{
    return isId (id, "COMM") || isId (id, "SSND") || isId (id, "FVER");
}

void readWave (juce::InputStream& in, bool isRf64, SourceFileFacts& facts)
{
    // Set by the ds64 chunk, which RF64 places before data, holding the data chunk's true 64-bit
    // size.
    juce::uint64 rf64DataSize = 0;
    const auto total = in.getTotalLength();
    while (in.getPosition() + 8 <= total)
    {
        const auto id = readId (in);
        // Sizes are read as unsigned, so one with the top bit set stays large instead of turning
        // negative.
        const auto size = static_cast<juce::uint32> (in.readInt());
        const auto start = in.getPosition();
        juce::uint64 length = size;
        if (isId (id, "ds64") && size >= 16)
        {
            in.skipNextBytes (8); // the RIFF size
            rf64DataSize = static_cast<juce::uint64> (in.readInt64());
        }
        else if (isId (id, "data"))
        {
            // RF64 marks an oversized data chunk with the size 0xffffffff, and the ds64 value
            // replaces it so the walk can jump past data beyond 4 GiB.
            if (isRf64 && size == 0xffffffffu)
                length = rf64DataSize;
        }
        else if (isId (id, "fmt ") && size >= 16)
        {
            facts.waveFormatTag = static_cast<juce::uint16> (in.readShort());
            // For WAVE_FORMAT_EXTENSIBLE, skipping 18 bytes after the tag puts the channel mask at
            // byte 20 of the chunk and the 16-byte sub-format at 24, ending at 40.
            if (facts.waveFormatTag == 0xfffe && size >= 40)
            {
                in.skipNextBytes (14 + 2 + 2); // channels to bits per sample, cbSize, valid bits
                facts.channelMask = static_cast<juce::uint32> (in.readInt());
                in.read (facts.waveSubFormat.data(), 16);
            }
        }
        else if (!isLeftOutWaveChunk (id))
        {
            StoredChunk chunk{ id, {} };
            if (readBytes (in, size, chunk.data))
                facts.metadataChunks.push_back (std::move (chunk));
        }
        // Jumps from the chunk's start, not from where reading stopped, adding a pad byte for odd
        // lengths: a 13-byte chunk starting at 100 leads to 114. A sum that wraps negative, or a
        // failed seek, ends the walk.
        const auto next = static_cast<juce::int64> (static_cast<juce::uint64> (start) + length + (length & 1));
        if (next < start || !in.setPosition (next))
            break;
    }
}

void readAiff (juce::InputStream& in, SourceFileFacts& facts)
{
    const auto total = in.getTotalLength();
    while (in.getPosition() + 8 <= total)
    {
        const auto id = readId (in);
        // AIFF stores sizes big-endian.
        const auto size = static_cast<juce::uint32> (in.readIntBigEndian());
        const auto start = in.getPosition();
        // An AIFF-C COMM holds channels (2), frames (4), bits (2) and an 80-bit rate (10) before
        // the compression type, so 22 bytes are the least that carry one; plain AIFF's COMM is
        // left out entirely.
        if (isId (id, "COMM") && facts.isAifc && size >= 22)
        {
            in.skipNextBytes (18); // channels, frames, bits, rate
            facts.compressionType = readId (in);
            // Everything after the type, count and pad byte included, is kept as stored.
            readBytes (in, size - 22, facts.compressionName);
        }
        else if (!isLeftOutAiffChunk (id))
        {
            StoredChunk chunk{ id, {} };
            if (readBytes (in, size, chunk.data))
                facts.metadataChunks.push_back (std::move (chunk));
        }
        // Odd sizes skip one pad byte; a failed seek ends the walk.
        if (!in.setPosition (start + size + (size & 1)))
            break;
    }
}

// A Vorbis comment block: vendor string, then "FIELD=value" entries, every length 32-bit little-endian.
void readVorbisComments (const juce::MemoryBlock& block, juce::StringPairArray& comments)
{
    juce::MemoryInputStream in (block, false);
    // Each string is a little-endian length and its bytes; a length that readBytes refuses yields
    // an empty string.
    const auto readString = [&in]() -> juce::String
    {
        const auto length = static_cast<juce::uint32> (in.readInt());
        juce::MemoryBlock text;
        return readBytes (in, length, text) ? text.toString() : juce::String();
    };
    readString(); // the encoder's name
    // The loop also stops once the stream is exhausted, so a damaged count cannot run it past the
    // block's end.
    const auto count = static_cast<juce::uint32> (in.readInt());
    for (juce::uint32 i = 0; i < count && !in.isExhausted(); ++i)
    {
        const auto entry = readString();
        // Field names are upper-cased, so "Title=A" then "TITLE=B" keeps A, and "TITLE=a=b" keeps
        // "a=b" as the value.
        const auto field = entry.upToFirstOccurrenceOf ("=", false, false).toUpperCase();
        if (field.isNotEmpty() && entry.contains ("=") && !comments.containsKey (field))
            comments.set (field, entry.fromFirstOccurrenceOf ("=", false, false));
    }
}

void readFlac (juce::InputStream& in, SourceFileFacts& facts)
{
    // An ID3v2 tag some tools put in front: ten bytes of header, its size in 7-bit bytes at the end.
    char head[10] = {};
    // The tag size is four bytes of seven bits each: 00 00 02 01 gives 2 × 128 + 1 = 257, so the
    // FLAC stream is looked for at 267.
    if (in.read (head, 10) == 10 && std::equal (head, head + 3, "ID3"))
    {
        juce::int64 size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (static_cast<juce::uint8> (head[i]) & 0x7f);
        in.setPosition (10 + size);
    }
    else
    {
        in.setPosition (0);
    }
    // Without the fLaC marker, no comments are read.
    if (!isId (readId (in), "fLaC"))
        return;
    for (bool last = false; !last && !in.isExhausted();)
    {
        // Each metadata block header has a last-block flag in the top bit, a 7-bit type and a
        // 24-bit big-endian length.
        const auto header = static_cast<juce::uint32> (in.readIntBigEndian());
        last = (header & 0x80000000u) != 0;
        const auto type = (header >> 24) & 0x7f;
        const auto size = static_cast<juce::int64> (header & 0xffffffu);
        const auto start = in.getPosition();
        constexpr juce::uint32 vorbisCommentBlock = 4;
        juce::MemoryBlock block;
        // Only the Vorbis comment block is read; every other block is skipped by seeking past its
        // length.
        if (type == vorbisCommentBlock && readBytes (in, size, block))
            readVorbisComments (block, facts.comments);
        if (!in.setPosition (start + size))
            break;
    }
}

// The framework's Ogg Vorbis reader gives these comments under names of its own.
void readOggComments (const juce::StringPairArray& metadata, juce::StringPairArray& comments)
{
    const std::pair<const char*, const char*> names[] = {
        { juce::OggVorbisAudioFormat::id3title, "TITLE" },
        { juce::OggVorbisAudioFormat::id3artist, "ARTIST" },
        { juce::OggVorbisAudioFormat::id3album, "ALBUM" },
        { juce::OggVorbisAudioFormat::id3comment, "COMMENT" },
        { juce::OggVorbisAudioFormat::id3date, "DATE" },
        { juce::OggVorbisAudioFormat::id3genre, "GENRE" },
        { juce::OggVorbisAudioFormat::id3trackNumber, "TRACKNUMBER" },
    };
    // Only these seven keys are taken; any other metadata the reader reports is ignored.
    for (const auto& [key, field] : names)
        if (metadata.containsKey (key))
            comments.set (field, metadata[key]);
}
} // namespace

SourceFileFacts readSourceFileFacts (juce::AudioFormatReader& source)
{
    SourceFileFacts facts;
    const auto formatName = source.getFormatName();
    // Ogg needs no stream, because the reader has already parsed its comments into metadataValues.
    if (formatName == "Ogg-Vorbis file")
    {
        facts.container = Container::ogg;
        readOggComments (source.metadataValues, facts.comments);
        return facts;
    }

    // Without a stream, nothing more can be read and the container stays unknown.
    auto* in = source.input;
    if (in == nullptr)
        return facts;
    // Saved so that the reader resumes its sample reads where it was once the facts are gathered.
    const auto position = in->getPosition();
    in->setPosition (0);
    if (formatName == "FLAC file")
    {
        facts.container = Container::flac;
        readFlac (*in, facts);
    }
    else
    {
        // RIFF, RF64 and FORM files share one layout: a four-byte form id, a four-byte size
        // skipped here, then the kind, so the chunk walk starts at byte 12.
        const auto form = readId (*in);
        in->skipNextBytes (4);
        const auto kind = readId (*in);
        if ((isId (form, "RIFF") || isId (form, "RF64")) && isId (kind, "WAVE"))
        {
            facts.container = Container::wave;
            readWave (*in, isId (form, "RF64"), facts);
        }
        else if (isId (form, "FORM") && (isId (kind, "AIFF") || isId (kind, "AIFC")))
        {
            facts.container = Container::aiff;
            // The kind decides whether the COMM chunk is searched for compression fields.
            facts.isAifc = isId (kind, "AIFC");
            readAiff (*in, facts);
        }
    }
    in->setPosition (position);
    return facts;
}

} // namespace kolu
