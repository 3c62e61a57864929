// A normalised file is written back in its source's form: the same container and sample format, the same channel
// mask, the source's tags and metadata chunks, and no chunk the source lacked. The sources are made here, byte by
// byte for WAV and AIFF so that the test decides exactly which chunks they hold.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "InputAudioFile.h"
#include "NormalisedFileWriter.h"
#include "WaveFileWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kept_file_format_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// Both byte-level generators write headers for this rate, but makeAiff writes its rate field from
// a fixed byte table, not from this constant, so a change here has to be matched there.
constexpr double sampleRate = 48000.0;
// For example, 24-bit mono data is 4801 × 3 = 14403 bytes, which is odd, so appendSamples adds a
// zero and the chunk readers below have to skip it.
constexpr int numFrames = 4801; // odd, so that 8- and 24-bit data need a pad byte
// decibelsToGain turns this into a factor of about 0.501, which the test applies to the source
// samples it compares against.
constexpr float gainDb = -6.0f;

// Each channel a sine of its own frequency, so that a channel stored in the wrong place shows.
Channels makeSignal (int numChannels)
{
    // One zero-filled vector of numFrames samples per channel, filled in place below.
    Channels channels (static_cast<size_t> (numChannels), std::vector<float> (numFrames));
    // Channel c gets 220 × (c + 1) Hz, so channel 0 is 220 Hz and channel 5 is 1320 Hz. The
    // amplitude of 0.5 keeps every integer conversion well inside its range.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            channels[(size_t) c][(size_t) i] =
                0.5f * static_cast<float> (
                           std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / sampleRate));
    return channels;
}

// One RIFF or IFF chunk as the tests build and read it: a four-character id and the payload only,
// without the size field or pad byte.
struct Chunk
{
    std::string id;
    juce::MemoryBlock data;
};
using Chunks = std::vector<Chunk>;

// No terminating zero is added, so "odd" becomes a three-byte payload, and appendChunk then writes
// a pad byte after it.
juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

// Writes the 4-byte id, the payload size in the chosen byte order, then the payload. The size
// excludes the pad byte that keeps the next chunk on an even offset. The id must be at least four
// characters long, because exactly four bytes are copied from it.
void appendChunk (juce::MemoryOutputStream& out, const Chunk& chunk, bool bigEndian)
{
    out.write (chunk.id.data(), 4);
    bigEndian ? out.writeIntBigEndian ((int) chunk.data.getSize()) : out.writeInt ((int) chunk.data.getSize());
    out << chunk.data;
    if (chunk.data.getSize() % 2 != 0)
        out.writeByte (0);
}

// The samples as integers scaled to `bits` (or floats), interleaved, in either byte order.
void appendSamples (juce::MemoryOutputStream& out, const Channels& channels, int bits, bool isFloat, bool bigEndian)
{
    for (int i = 0; i < numFrames; ++i)
        for (const auto& channel : channels)
        {
            const auto x = channel[(size_t) i];
            // Floats are stored as their raw 32-bit pattern. Integers are scaled by 2^(bits-1) −
            // 1, so a 16-bit sample of 0.5 becomes 0.5 × 32767 = 16383.5, which lround rounds to
            // 16384.
            juce::int64 value = isFloat ? (juce::int64) std::bit_cast<juce::uint32> (x)
                                        : (juce::int64) std::lround (x * (std::pow (2.0, bits - 1) - 1.0));
            for (int b = 0; b < bits / 8; ++b)
            {
                // Little-endian output writes the low byte first. Big-endian output for 24 bits
                // uses shifts of 16, 8 and 0 for b = 0, 1 and 2.
                const int shift = bigEndian ? bits - 8 - 8 * b : 8 * b;
                out.writeByte ((char) ((value >> shift) & 0xff));
            }
        }
    // Parity is taken over the whole stream. For AIFF the stream already holds the 8 offset bytes,
    // which are even, so the pad still follows the sample bytes alone.
    if (out.getDataSize() % 2 != 0)
        out.writeByte (0);
}

// A WAV file as a tool that writes exactly what it is asked to would make it.
juce::MemoryBlock makeWave (const Channels& channels, int bits, bool isFloat, juce::uint32 mask, const Chunks& chunks)
{
    const auto numChannels = (int) channels.size();
    // A nonzero mask selects the extensible format tag 0xfffe; a mask of 0 gives a plain tag of 1
    // for integers or 3 for floats.
    const bool extensible = mask != 0;
    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) (extensible ? 0xfffe : isFloat ? 3 : 1));
    fmt.writeShort ((short) numChannels);
    fmt.writeInt ((int) sampleRate);
    // This is the average bytes per second. For example, 48000 × 2 channels × 16 / 8 = 192000.
    fmt.writeInt ((int) sampleRate * numChannels * bits / 8);
    fmt.writeShort ((short) (numChannels * bits / 8));
    fmt.writeShort ((short) bits);
    if (extensible)
    {
        // A 22-byte extension after the 16-byte base and its own 2-byte size field makes a 40-byte
        // fmt payload, which the test checks for masked outputs.
        fmt.writeShort (22);
        fmt.writeShort ((short) bits);
        fmt.writeInt ((int) mask);
        const juce::uint8 guidTail[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        // The sub-format starts with the plain format code, followed by the fixed 14-byte tail
        // above.
        fmt.writeShort (isFloat ? 3 : 1);
        fmt.write (guidTail, sizeof (guidTail));
    }
    else if (isFloat)
    {
        // Non-extensible float gets an empty extension size, which makes an 18-byte fmt payload;
        // plain PCM stays at 16 bytes.
        fmt.writeShort (0);
    }
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    appendChunk (body, { "fmt ", fmt.getMemoryBlock() }, false);
    // Only float sources get a fact chunk, which holds the frame count; the expected chunk order
    // for outputs mirrors this.
    if (isFloat)
    {
        juce::MemoryOutputStream fact;
        fact.writeInt (numFrames);
        appendChunk (body, { "fact", fact.getMemoryBlock() }, false);
    }
    // Extra chunks go after fmt and fact but before data. This is the order the output is then
    // expected to keep.
    for (const auto& chunk : chunks)
        appendChunk (body, chunk, false);
    juce::MemoryOutputStream samples;
    appendSamples (samples, channels, bits, isFloat, false);
    body.write ("data", 4);
    // The declared data size excludes any pad byte that appendSamples added to the stream.
    body.writeInt (numFrames * numChannels * bits / 8);
    body << samples.getMemoryBlock();
    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    // The RIFF size counts everything after the size field itself, starting with "WAVE".
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// An AIFF file, AIFF-C "fl32" for floats.
juce::MemoryBlock makeAiff (const Channels& channels, int bits, bool isFloat, const Chunks& chunks)
{
    juce::MemoryOutputStream comm;
    // COMM holds the channel count, frame count, sample size and then the 10-byte rate field.
    comm.writeShortBigEndian ((short) channels.size());
    comm.writeIntBigEndian (numFrames);
    comm.writeShortBigEndian ((short) bits);
    const juce::uint8 rate48000[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    comm.write (rate48000, 10);
    juce::MemoryOutputStream body;
    body.write (isFloat ? "AIFC" : "AIFF", 4);
    if (isFloat)
    {
        // AIFF-C appends a compression type and a length-prefixed name to COMM.
        comm.write ("fl32", 4);
        // The name is 13 bytes (one length byte plus 12 characters), an odd count, so the zero
        // below pads it.
        const char name[] = "\x0c"
                            "Float 32-bit"; // its length, then the text
        comm.write (name, 13);
        comm.writeByte (0); // padding to an even length
        juce::MemoryOutputStream version;
        version.writeIntBigEndian ((int) 0xa2805140);
        // FVER is appended before COMM, which is why the float AIFF expectations list FVER first.
        appendChunk (body, { "FVER", version.getMemoryBlock() }, true);
    }
    appendChunk (body, { "COMM", comm.getMemoryBlock() }, true);
    for (const auto& chunk : chunks)
        appendChunk (body, chunk, true);
    juce::MemoryOutputStream sound;
    // The two zero words are the SSND offset and block size. They come before the samples and are
    // counted in the chunk size.
    sound.writeIntBigEndian (0);
    sound.writeIntBigEndian (0);
    appendSamples (sound, channels, bits, isFloat, true);
    body.write ("SSND", 4);
    // The size is 8 plus the sample bytes, computed in 64 bits. For six channels of 32-bit data
    // that is 8 + 4801 × 6 × 4 = 115232.
    body.writeIntBigEndian ((int) (8 + (juce::int64) numFrames * (juce::int64) channels.size() * bits / 8));
    body << sound.getMemoryBlock();
    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// A Vorbis comment block put into a FLAC file right after its stream information.
void addFlacComments (const juce::File& file, const std::vector<std::string>& comments)
{
    juce::MemoryBlock flac;
    // Because ASSERT_TRUE returns from this void function on failure, a missing file leaves the
    // FLAC file untouched.
    ASSERT_TRUE (file.loadFileAsData (flac));
    juce::MemoryOutputStream block;
    // Vorbis comment fields are little-endian: the vendor length and vendor text, the comment
    // count, then a length and text for each comment.
    block.writeInt (4);
    block.write ("test", 4);
    block.writeInt ((int) comments.size());
    for (const auto& comment : comments)
    {
        block.writeInt ((int) comment.size());
        block.write (comment.data(), comment.size());
    }
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    // The 4-byte "fLaC" marker, the 4-byte block header and the 34-byte STREAMINFO body, so the
    // new block is spliced in at byte 42.
    const size_t streamInfoEnd = 4 + 4 + 34;
    // The top bit of a metadata block header marks the last block. It is cleared on STREAMINFO and
    // moved to the new block when STREAMINFO held it, so exactly one block stays marked.
    const bool streamInfoWasLast = (bytes[4] & 0x80) != 0;
    bytes[4] &= 0x7f;
    juce::MemoryOutputStream out;
    out.write (bytes, streamInfoEnd);
    // The high byte carries the last-block flag and block type 4 (Vorbis comment); the low 24 bits
    // carry the block length.
    out.writeIntBigEndian ((int) ((streamInfoWasLast ? 0x84000000u : 0x04000000u) | block.getDataSize()));
    out << block.getMemoryBlock();
    out.write (bytes + streamInfoEnd, flac.getSize() - streamInfoEnd);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// The chunks of a WAV or AIFF file, read here independently of the writer.
Chunks chunksOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::MemoryInputStream in (bytes, false);
    char form[4];
    in.read (form, 4);
    // A "FORM" container means big-endian sizes (AIFF). Anything else is read as little-endian
    // RIFF.
    const bool bigEndian = std::string (form, 4) == "FORM";
    // Skips the container size and the form type ("WAVE", "AIFF" or "AIFC"), leaving the stream at
    // the first chunk header.
    in.skipNextBytes (8);
    Chunks chunks;
    // The loop runs while a full 8-byte header remains, so a trailing partial header is ignored.
    while (in.getNumBytesRemaining() >= 8)
    {
        Chunk chunk;
        chunk.id.resize (4);
        in.read (chunk.id.data(), 4);
        const auto size = (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
        in.readIntoMemoryBlock (chunk.data, (ssize_t) size);
        // Odd-sized payloads are followed by a pad byte that is not part of the chunk, so it is
        // skipped here rather than read into the next id.
        in.skipNextBytes (size % 2);
        chunks.push_back (std::move (chunk));
    }
    return chunks;
}

// The entries of a RIFF INFO list, without their terminating zero bytes.
std::map<std::string, std::string> infoEntriesOf (const juce::MemoryBlock& list)
{
    std::map<std::string, std::string> entries;
    juce::MemoryInputStream in (list, false);
    // Skips the "INFO" list type that precedes the entries.
    in.skipNextBytes (4);
    while (in.getNumBytesRemaining() >= 8)
    {
        std::string id (4, ' ');
        in.read (id.data(), 4);
        const auto size = (juce::uint32) in.readInt();
        std::string text (size, '\0');
        in.read (text.data(), (int) size);
        in.skipNextBytes (size % 2);
        // The text is cut at its first zero. The map is sorted by id, so comparisons later do not
        // depend on the order of the entries.
        entries[id] = text.substr (0, text.find ('\0'));
    }
    return entries;
}

std::vector<std::string> idsOf (const Chunks& chunks)
{
    std::vector<std::string> ids;
    for (const auto& chunk : chunks)
        ids.push_back (chunk.id);
    return ids;
}

// Returns the first chunk with this id, or nullptr. The pointer stays valid only while the vector
// it points into lives.
const Chunk* find (const Chunks& chunks, const std::string& id)
{
    for (const auto& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

// RIFF INFO with a title, artist, album, date and comment; the odd-sized entry needs a pad byte.
Chunk infoList()
{
    // Each entry is its text plus a zero. "Kept Title", "Kept Album" and "2026" come to 11, 11 and
    // 5 bytes, which are odd, so appendChunk pads each of those.
    juce::MemoryOutputStream list;
    list.write ("INFO", 4);
    for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{ { "INAM", "Kept Title" },
                                                                                    { "IART", "Kept Artist" },
                                                                                    { "IPRD", "Kept Album" },
                                                                                    { "ICRD", "2026" },
                                                                                    { "ICMT", "odd" } })
        appendChunk (list, { id, bytesOf (text + std::string (1, '\0')) }, false);
    return { "LIST", list.getMemoryBlock() };
}

// A broadcast extension of version 2 stating a loudness of -18 LUFS and a true peak of -1 dBTP.
Chunk bextVersion2()
{
    // 602 zeroed bytes. The description is at the start, the byte at 346 is set to 2, and the five
    // 16-bit values go at 412 to 421.
    juce::MemoryBlock data (602, true);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    std::memcpy (bytes, "A description", 13);
    bytes[346] = 2;
    // The values are hundredths, so -1800 and -100 match the -18 LUFS and -1 dBTP stated above.
    // Each is written low byte first.
    const short values[5] = { -1800, 500, -100, -1500, -1600 };
    for (int i = 0; i < 5; ++i)
    {
        bytes[412 + 2 * i] = (juce::uint8) (values[i] & 0xff);
        bytes[413 + 2 * i] = (juce::uint8) ((values[i] >> 8) & 0xff);
    }
    return { "bext", data };
}

Chunks aiffTextChunks()
{
    // "Kept Artist" (11 bytes) and "odd" (3 bytes) are odd-sized and so get pad bytes. The ID3
    // payload is built with an explicit length of 10 so its zero bytes are kept; a plain literal
    // would stop at the first zero.
    return { { "NAME", bytesOf ("Kept Title") },
             { "AUTH", bytesOf ("Kept Artist") },
             { "ANNO", bytesOf ("odd") },
             { "ID3 ", bytesOf (std::string ("ID3\x04\0\0\0\0\0\0", 10)) } };
}

// The order of these values indexes the names array in Case::label.
enum class Source
{
    wav,
    aiff,
    flac,
    ogg
};

struct Case
{
    Source source;
    int bits;
    bool isFloat;
    int numChannels;
    juce::uint32 sourceMask;       // WAV: the mask the source declares (0: a plain format chunk)
    juce::uint32 expectedMask;     // WAV outputs: the mask written (0: none)
    // The expected source index for each output channel, used when the output layout reorders the
    // source's channels.
    std::vector<int> channelOrder; // the source channel of each output channel; empty: the same
    const char* ffprobeCodec;
    // A nullptr value skips the layout check, as the AIFF cases do.
    const char* ffprobeLayout; // for six channels
    std::string label() const
    {
        const char* names[] = { "WAV", "AIFF", "FLAC", "Ogg Vorbis" };
        return std::string (names[(int) source]) + ", " + std::to_string (bits) +
               (isFloat ? "-bit float, " : "-bit, ") + std::to_string (numChannels) + " channels";
    }
};

// Makes the source; returns the file.
juce::File makeSource (const TestFolder& folder, const Case& c, const Channels& signal)
{
    // WAV sources carry INFO and bext, AIFF sources carry the four text chunks, and FLAC and Ogg
    // sources carry equivalent tags, which the output should turn into an INFO list.
    switch (c.source)
    {
        case Source::wav:
        {
            const auto file = folder / "source.wav";
            const auto bytes = makeWave (signal, c.bits, c.isFloat, c.sourceMask, { infoList(), bextVersion2() });
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }
        case Source::aiff:
        {
            const auto file = folder / "source.aiff";
            const auto bytes = makeAiff (signal, c.bits, c.isFloat, aiffTextChunks());
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }
        case Source::flac:
        {
            const auto file = folder / "source.flac";
            writeAudioFile (file, FileFormat::flac, sampleRate, c.bits, signal);
            // Keys are given in mixed case, as Vorbis comments treat field names
            // case-insensitively. ENCODER has no entry in the INFO list the test expects.
            addFlacComments (file, { "title=Kept Title", "ARTIST=Kept Artist", "ALBUM=Kept Album", "DATE=2026",
                                     "COMMENT=odd", "ENCODER=none" });
            return file;
        }
        case Source::ogg:
        {
            const auto file = folder / "source.ogg";
            juce::StringPairArray tags;
            tags.set (juce::OggVorbisAudioFormat::id3title, "Kept Title");
            tags.set (juce::OggVorbisAudioFormat::id3artist, "Kept Artist");
            tags.set (juce::OggVorbisAudioFormat::id3album, "Kept Album");
            tags.set (juce::OggVorbisAudioFormat::id3date, "2026");
            tags.set (juce::OggVorbisAudioFormat::id3comment, "odd");
            writeAudioFile (file, FileFormat::ogg, sampleRate, 16, signal, std::nullopt, tags);
            return file;
        }
    }
    return {};
}

struct Normalised
{
    juce::File file;
    Channels sourceSamples; // the source as read, before the gain
};

// The writing pass's part in short: the source read, lowered by the gain, written.
Normalised normalise (const juce::File& source, const juce::File& folder)
{
    // Readers cover every basic format. The writer side registers only WAV (as the default) and
    // AIFF, so chooseFormat can return only one of those two.
    juce::AudioFormatManager readers;
    readers.registerBasicFormats();
    const auto reader = openAudioFileReader (source, readers); // by content, as the engine opens it
    juce::AudioFormatManager writers;
    writers.registerFormat (new juce::WavAudioFormat(), true);
    writers.registerFormat (new juce::AiffAudioFormat(), false);
    juce::String extension;
    // The format follows the source, and the matching extension is returned through the extension
    // argument; the output is named "normalised" plus that extension.
    auto& format = NormalisedFileWriter::chooseFormat (writers, source, extension);
    Normalised result{ folder.getChildFile ("normalised" + extension), {} };
    // The writer is built from the reader before any samples are read, so it can take what it
    // keeps from the source from that reader.
    NormalisedFileWriter writer (result.file, format, *reader);

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.sourceSamples.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    buffer.applyGain (juce::Decibels::decibelsToGain (gainDb));
    // Two blocks, as the pass writes several.
    const auto half = length / 2;
    std::vector<const float*> pointers;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        pointers.push_back (buffer.getReadPointer (c));
    writer.write (pointers.data(), half);
    for (auto& pointer : pointers)
        pointer += half;
    writer.write (pointers.data(), length - half);
    writer.finish();
    return result;
}

// ffprobe's view of the first stream and the tags, when it is installed.
std::optional<juce::var> probe (const juce::File& file)
{
    // Only a binary at /usr/bin/ffprobe is used. Without it, or if it fails to start, the
    // independent checks are skipped and the test still passes on the rest.
    if (!juce::File ("/usr/bin/ffprobe").existsAsFile())
        return std::nullopt;
    juce::ChildProcess process;
    if (!process.start (juce::StringArray{ "/usr/bin/ffprobe", "-v", "error", "-show_streams", "-show_format", "-of",
                                           "json", file.getFullPathName() }))
        return std::nullopt;
    const auto output = process.readAllProcessOutput();
    return juce::JSON::parse (output);
}
} // namespace

TEST (KeptFileFormat, EachSourceFormatIsWrittenBackWithItsSampleFormatMaskAndTagsAndNothingMore)
{
    const juce::uint32 fiveOneSide = 0x60f, fiveOneBack = 0x3f;
    const std::vector<int> vorbisToWaveOrder = { 0, 2, 1, 5, 3, 4 }; // L C R Ls Rs LFE into L R C LFE Ls Rs
    std::vector<Case> cases;
    // Each channel count adds 11 cases, 33 in all; only the six-channel cases exercise masks and
    // reordering.
    for (const auto numChannels : { 1, 2, 6 })
    {
        const bool six = numChannels == 6;
        // Plain WAV sources at one and two channels declare no mask and expect none back; at six
        // channels the source's mask must come back unchanged.
        cases.push_back ({ Source::wav,
                           16,
                           false,
                           numChannels,
                           six ? fiveOneSide : 0u,
                           six ? fiveOneSide : 0u,
                           {},
                           "pcm_s16le",
                           "5.1(side)" });
        cases.push_back ({ Source::wav,
                           24,
                           false,
                           numChannels,
                           six ? fiveOneSide : 0u,
                           six ? fiveOneSide : 0u,
                           {},
                           "pcm_s24le",
                           "5.1(side)" });
        cases.push_back ({ Source::wav,
                           32,
                           false,
                           numChannels,
                           six ? fiveOneSide : 0u,
                           six ? fiveOneSide : 0u,
                           {},
                           "pcm_s32le",
                           "5.1(side)" });
        cases.push_back ({ Source::wav,
                           32,
                           true,
                           numChannels,
                           six ? fiveOneSide : 0u,
                           six ? fiveOneSide : 0u,
                           {},
                           "pcm_f32le",
                           "5.1(side)" });
        cases.push_back ({ Source::aiff, 16, false, numChannels, 0, 0, {}, "pcm_s16be", nullptr });
        cases.push_back ({ Source::aiff, 24, false, numChannels, 0, 0, {}, "pcm_s24be", nullptr });
        cases.push_back ({ Source::aiff, 32, false, numChannels, 0, 0, {}, "pcm_s32be", nullptr });
        cases.push_back ({ Source::aiff, 32, true, numChannels, 0, 0, {}, "pcm_f32be", nullptr });
        // FLAC and Ogg sources have no WAV mask. Their six-channel outputs are expected to carry
        // fiveOneBack, and for Ogg also to be reordered by vorbisToWaveOrder.
        cases.push_back ({ Source::flac, 16, false, numChannels, 0, six ? fiveOneBack : 0u, {}, "pcm_s16le", "5.1" });
        cases.push_back ({ Source::flac, 24, false, numChannels, 0, six ? fiveOneBack : 0u, {}, "pcm_s24le", "5.1" });
        cases.push_back ({ Source::ogg, 16, false, numChannels, 0, six ? fiveOneBack : 0u,
                           six ? vorbisToWaveOrder : std::vector<int>(), "pcm_s16le", "5.1" });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label());
        TestFolder folder;
        const auto source = makeSource (folder, c, makeSignal (c.numChannels));
        // Only byte-built sources are split into chunks; for FLAC and Ogg the comparison is
        // against the expected INFO entries instead.
        const auto sourceChunks = c.source == Source::wav || c.source == Source::aiff ? chunksOf (source) : Chunks();
        const auto result = normalise (source, folder.get());

        // The sample format, through the framework's reader.
        const auto written = readAudioFile (result.file);
        const bool isAiff = c.source == Source::aiff;
        EXPECT_EQ (written.formatName, isAiff ? "AIFF file" : "WAV file");
        EXPECT_EQ (written.bitsPerSample, c.bits);
        EXPECT_EQ (written.isFloatingPoint, c.isFloat);
        EXPECT_EQ (written.sampleRate, sampleRate);
        ASSERT_EQ ((int) written.channels.size(), c.numChannels);
        ASSERT_EQ ((int) written.channels[0].size(), numFrames);

        // The audio is the source's, lowered by the gain, each channel in its place.
        const auto gain = juce::Decibels::decibelsToGain (gainDb);
        // Integer outputs allow 2^(2-bits), which is two quantisation steps: about 6.1e-5 at 16
        // bits. Float outputs fall back to 1e-6.
        const auto tolerance = std::max (1.0e-6f, c.isFloat ? 0.0f : std::ldexp (2.0f, 1 - c.bits)); // two steps
        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            // With vorbisToWaveOrder, output channel 1 is compared with source channel 2, and
            // output channel 3 with source channel 5.
            const auto from = c.channelOrder.empty() ? channel : c.channelOrder[(size_t) channel];
            // Every 397th frame is checked: 0, 397, …, 4764, which is 13 frames per channel.
            for (int i = 0; i < numFrames; i += 397)
                ASSERT_NEAR (written.channels[(size_t) channel][(size_t) i],
                             gain * result.sourceSamples[(size_t) from][(size_t) i], tolerance)
                    << "channel " << channel << ", sample " << i;
        }

        // The format, layout and tags as an independent reader sees them.
        if (const auto probed = probe (result.file))
        {
            const auto stream = (*probed)["streams"][0];
            EXPECT_EQ (stream["codec_name"].toString(), c.ffprobeCodec);
            if (c.numChannels == 6 && c.ffprobeLayout != nullptr)
            {
                EXPECT_EQ (stream["channel_layout"].toString(), c.ffprobeLayout);
            }
            const auto tags = (*probed)["format"]["tags"];
            EXPECT_EQ (tags["title"].toString(), "Kept Title");
            // AIFF sources carry no album chunk, so only the title is checked for them.
            if (!isAiff)
            {
                EXPECT_EQ (tags["album"].toString(), "Kept Album");
            }
        }

        // The chunks: the source's metadata chunks as they were, and only what the format needs besides.
        const auto chunks = chunksOf (result.file);
        const auto ids = idsOf (chunks);
        if (isAiff)
        {
            // The output must hold exactly these chunks in the source's order, so an added or
            // dropped chunk fails the test.
            const std::vector<std::string> expected =
                c.isFloat ? std::vector<std::string>{ "FVER", "COMM", "NAME", "AUTH", "ANNO", "ID3 ", "SSND" }
                          : std::vector<std::string>{ "COMM", "NAME", "AUTH", "ANNO", "ID3 ", "SSND" };
            EXPECT_EQ (ids, expected);
            for (const auto* id : { "NAME", "AUTH", "ANNO", "ID3 " })
            {
                const auto* chunk = find (chunks, id);
                // Each kept text chunk must be byte-identical to the source's. This relies on the
                // source chunk being present, which aiffTextChunks guarantees.
                EXPECT_TRUE (chunk != nullptr && chunk->data == find (sourceChunks, id)->data) << id;
            }
            // AIFF outputs end their checks here, because everything below reads WAV fmt, fact and
            // LIST chunks.
            continue;
        }

        std::vector<std::string> expected = { "fmt " };
        if (c.isFloat)
            expected.push_back ("fact");
        expected.push_back ("LIST");
        // bext can only be carried from a WAV source; FLAC and Ogg outputs get fmt, LIST and data
        // only.
        if (c.source == Source::wav)
            expected.push_back ("bext");
        expected.push_back ("data");
        EXPECT_EQ (ids, expected);

        const auto& fmt = find (chunks, "fmt ")->data;
        // The format tag is the first little-endian 16-bit field of fmt; for masked outputs the
        // mask is read at byte offset 20.
        const auto formatTag = (int) juce::ByteOrder::littleEndianShort (fmt.getData());
        if (c.expectedMask != 0)
        {
            ASSERT_EQ (fmt.getSize(), 40u);
            EXPECT_EQ (formatTag, 0xfffe);
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (fmt.getData()) + 20),
                       c.expectedMask);
        }
        else
        {
            EXPECT_EQ (formatTag, c.isFloat ? 3 : 1);
            EXPECT_EQ (fmt.getSize(), c.isFloat ? 18u : 16u);
        }
        if (c.isFloat)
        {
            // The fact payload must state the full 4801 frames, even though the samples arrived in
            // two blocks.
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (find (chunks, "fact")->data.getData()),
                       (juce::uint32) numFrames);
        }

        if (c.source == Source::wav)
        {
            // For WAV sources the INFO list must be byte-identical, pad bytes included.
            EXPECT_TRUE (find (chunks, "LIST")->data == find (sourceChunks, "LIST")->data);
            // The broadcast extension is kept, but its loudness fields no longer claim the source's loudness.
            auto expectedBext = find (sourceChunks, "bext")->data;
            // Offsets 412, 414, …, 420 cover the five 16-bit fields. Each is expected to become
            // 0x7fff (bytes ff 7f), while every other byte stays as in the source.
            for (size_t i = 412; i < 422; i += 2)
            {
                expectedBext[i] = (char) 0xff;
                expectedBext[i + 1] = (char) 0x7f;
            }
            EXPECT_TRUE (find (chunks, "bext")->data == expectedBext);
        }
        // (The framework's reader loses INFO entries after an odd-sized one, so the list is read here.)
        EXPECT_EQ (infoEntriesOf (find (chunks, "LIST")->data),
                   (std::map<std::string, std::string>{ { "INAM", "Kept Title" },
                                                        { "IART", "Kept Artist" },
                                                        { "IPRD", "Kept Album" },
                                                        { "ICRD", "2026" },
                                                        { "ICMT", "odd" } }));
    }
}
} // namespace kept_file_format_test

namespace kept_file_format_test
{
TEST (KeptFileFormat, AFileNamedAsTheOtherFormatIsWrittenInItsNamesFormatWithItsTextTags)
{
    // The output's format follows the name; the tags both formats know go across, in the other format's chunks.
    struct Case
    {
        // The extension that decides the output format, while the content is of the other format.
        const char* sourceName;
        bool contentIsAiff;
        const char* expectedFormat;
        std::vector<std::string> expectedIds;
    };
    // AIFF content written as WAV gets an INFO list, and WAV content written as AIFF gets text
    // chunks. The expected ids leave out ID3, bext and the album and date entries.
    const Case cases[] = {
        { "aiff-inside.wav", true, "WAV file", { "fmt ", "LIST", "data" } },
        { "wave-inside.aif", false, "AIFF file", { "COMM", "NAME", "AUTH", "ANNO", "SSND" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sourceName);
        TestFolder folder;
        const auto source = folder / c.sourceName;
        const auto signal = makeSignal (2);
        const auto bytes = c.contentIsAiff ? makeAiff (signal, 16, false, aiffTextChunks())
                                           : makeWave (signal, 16, false, 0, { infoList() });
        source.replaceWithData (bytes.getData(), bytes.getSize());

        const auto result = normalise (source, folder.get());
        // The format name comes from the framework's reader of the written file, so it reflects
        // the bytes written, not the extension.
        EXPECT_EQ (readAudioFile (result.file).formatName, c.expectedFormat);
        const auto chunks = chunksOf (result.file);
        EXPECT_EQ (idsOf (chunks), c.expectedIds);
        if (c.contentIsAiff)
        {
            // Only title, artist and comment reach the INFO list; the ID3 chunk is not carried
            // over.
            EXPECT_EQ (infoEntriesOf (find (chunks, "LIST")->data),
                       (std::map<std::string, std::string>{
                           { "INAM", "Kept Title" }, { "IART", "Kept Artist" }, { "ICMT", "odd" } }));
        }
        else
        {
            // Each text chunk must hold the plain text, with no terminating zero.
            EXPECT_EQ (find (chunks, "NAME")->data.toString(), "Kept Title");
            EXPECT_EQ (find (chunks, "AUTH")->data.toString(), "Kept Artist");
            EXPECT_EQ (find (chunks, "ANNO")->data.toString(), "odd");
        }
    }
}

TEST (KeptFileFormat, AWaveFileExpectedToPassFourGibibytesIsWrittenAsRf64)
{
    // The decision is taken from the source's length before the first sample; a short file shows the header.
    TestFolder folder;
    const auto file = folder / "long.wav";
    WaveFileShape shape;
    shape.sampleRate = sampleRate;
    shape.numChannels = 2;
    // 24-bit samples; the other three fields are left off.
    shape.encoding = { 24, false, false, false };
    // The LIST payload from infoList, given here with its id as four separate characters.
    shape.chunks.push_back ({ { 'L', 'I', 'S', 'T' }, infoList().data });
    const auto signal = makeSignal (2);
    {
        // The writer is told 2^30 up front, though only 4801 frames follow. The header therefore
        // reflects the announced length, not the written one. The writer lives in its own scope,
        // so it is destroyed before the file is read back.
        WaveFileWriter writer (new juce::FileOutputStream (file), shape, {}, juce::uint64 (1) << 30);
        // The channel array ends with nullptr after its two pointers.
        const float* channels[] = { signal[0].data(), signal[1].data(), nullptr };
        ASSERT_TRUE (writer.writeFromFloatArrays (channels, 2, numFrames));
    }

    const auto chunks = chunksOf (file);
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The container id must be RF64 rather than RIFF, even though the file is small.
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "RF64");
    // The ds64 chunk must come first, before fmt, with the LIST chunk kept before data.
    EXPECT_EQ (idsOf (chunks), (std::vector<std::string>{ "ds64", "fmt ", "LIST", "data" }));
    const auto read = readAudioFile (file);
    ASSERT_EQ ((int) read.channels[0].size(), numFrames);
    // A 24-bit step is about 1.2e-7, so a 1e-6 tolerance confirms that channel 1 holds its own 440
    // Hz signal and was not swapped with channel 0.
    EXPECT_NEAR (read.channels[1][1000], signal[1][1000], 1.0e-6);
}
} // namespace kept_file_format_test
