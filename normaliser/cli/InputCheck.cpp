#include "InputCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolu::cli
{

namespace fs = std::filesystem;

namespace
{
constexpr const char* formatsRead = "WAV, AIFF, FLAC and Ogg Vorbis";

[[noreturn]] void refuse (const std::string& cause) { throw std::runtime_error (cause); }

std::string systemCause (int error)
{
    switch (error)
    {
        case ENOENT:
            return "not found";
        case EACCES:
        case EPERM:
            return "permission denied";
        default:
            return std::strerror (error);
    }
}

/** Where a WAV file's "data" chunk or an AIFF file's "SSND" chunk says its audio starts and ends. */
struct DeclaredAudio
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

std::uint32_t readNumber (const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? (std::uint32_t (bytes[0]) << 24) | (std::uint32_t (bytes[1]) << 16) |
                           (std::uint32_t (bytes[2]) << 8) | bytes[3]
                     : (std::uint32_t (bytes[3]) << 24) | (std::uint32_t (bytes[2]) << 16) |
                           (std::uint32_t (bytes[1]) << 8) | bytes[0];
}

// The chunks of a RIFF or IFF file are walked by their headers alone: nothing but the header of each is read.
std::optional<DeclaredAudio> declaredAudio (const fs::path& input, std::uint64_t fileSize)
{
    std::ifstream stream (input, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!stream.read (reinterpret_cast<char*> (head.data()), head.size()))
        return std::nullopt;
    const auto form = std::string (head.begin(), head.begin() + 4);
    const auto kind = std::string (head.begin() + 8, head.end());
    const bool wav = form == "RIFF" && kind == "WAVE";
    const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
    if (!wav && !aiff)
        return std::nullopt;
    const auto audioChunk = wav ? "data" : "SSND";

    std::uint64_t position = head.size();
    for (int chunk = 0; chunk < 10000 && position + 8 <= fileSize; ++chunk)
    {
        std::array<unsigned char, 8> header{};
        stream.seekg (static_cast<std::streamoff> (position));
        if (!stream.read (reinterpret_cast<char*> (header.data()), header.size()))
            return std::nullopt;
        const auto size = readNumber (header.data() + 4, aiff);
        if (std::string (header.begin(), header.begin() + 4) == audioChunk)
        {
            // A size of all ones is a stream's "until the end"; it promises nothing.
            if (size == 0xffffffffu)
                return std::nullopt;
            // SSND starts with its offset and block size, 8 bytes before the audio.
            const auto start = position + 8 + (aiff ? 8 : 0);
            return DeclaredAudio{ start, position + 8 + size };
        }
        position += 8 + size + (size & 1); // chunks keep an even length
    }
    return std::nullopt;
}

std::uint64_t bitsAt (const unsigned char* bytes, int firstBit, int numBits)
{
    std::uint64_t value = 0;
    for (int bit = firstBit; bit < firstBit + numBits; ++bit)
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

/** Where the FLAC frame whose header starts at `frame` ends, in samples from the start of the stream; nothing when
    these bytes are no valid frame header (its CRC-8 decides). */
std::optional<std::uint64_t> flacFrameEnd (const unsigned char* frame, std::size_t available, unsigned fixedBlockSize)
{
    if (available < 6 || frame[0] != 0xff || (frame[1] & 0xfe) != 0xf8)
        return std::nullopt;
    const bool variableBlocks = (frame[1] & 1) != 0;
    const unsigned blockCode = frame[2] >> 4, rateCode = frame[2] & 0x0f;
    if (blockCode == 0 || rateCode == 15 || (frame[3] & 1) != 0)
        return std::nullopt;

    // The frame or sample number, coded as UTF-8 codes characters (up to 36 bits in 7 bytes).
    std::size_t length = 4;
    const auto lead = frame[length];
    int extra = 0;
    std::uint64_t number = lead;
    if (lead >= 0x80)
    {
        while (extra < 7 && (lead & (0x40 >> extra)) != 0)
            ++extra;
        if (extra == 0 || extra > 6)
            return std::nullopt;
        number = lead & (0x3fu >> extra);
    }
    if (length + 1 + static_cast<std::size_t> (extra) + 3 > available)
        return std::nullopt;
    for (int k = 1; k <= extra; ++k)
    {
        if ((frame[length + static_cast<std::size_t> (k)] & 0xc0) != 0x80)
            return std::nullopt;
        number = (number << 6) | (frame[length + static_cast<std::size_t> (k)] & 0x3fu);
    }
    length += 1 + static_cast<std::size_t> (extra);

    std::uint64_t blockSize = 0;
    if (blockCode == 1)
        blockSize = 192;
    else if (blockCode <= 5)
        blockSize = 576u << (blockCode - 2);
    else if (blockCode == 6)
        blockSize = frame[length++] + 1u;
    else if (blockCode == 7)
    {
        blockSize = ((unsigned (frame[length]) << 8) | frame[length + 1]) + 1u;
        length += 2;
    }
    else
        blockSize = 256u << (blockCode - 8);
    length += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (length >= available)
        return std::nullopt;

    unsigned crc = 0; // CRC-8, polynomial x^8 + x^2 + x + 1
    for (std::size_t i = 0; i < length; ++i)
    {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc << 1) ^ ((crc & 0x80) != 0 ? 0x07u : 0u)) & 0xffu;
    }
    if (crc != frame[length])
        return std::nullopt;
    const auto first = variableBlocks ? number : number * fixedBlockSize;
    return first + blockSize;
}

// CRC-16 of a FLAC frame, polynomial x^16 + x^15 + x^2 + 1, over everything before its last two bytes.
bool frameChecksumHolds (const unsigned char* frame, std::size_t size)
{
    if (size < 4)
        return false;
    unsigned crc = 0;
    for (std::size_t i = 0; i + 2 < size; ++i)
    {
        crc ^= unsigned (frame[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc << 1) ^ ((crc & 0x8000) != 0 ? 0x8005u : 0u)) & 0xffffu;
    }
    return crc == ((unsigned (frame[size - 2]) << 8) | frame[size - 1]);
}

/** For a FLAC file whose last whole frame ends before the samples its stream information promises: the share of
    the promised audio it holds. A frame counts as whole only when its CRC-16 holds up to the next frame or the
    end of the file (before an ID3v1 tag, if any), so a pattern in the audio that looks like a frame header
    never passes for one. */
std::optional<double> flacShareHeld (const fs::path& input, std::uint64_t fileSize)
{
    std::ifstream stream (input, std::ios::binary);
    std::array<unsigned char, 42> head{}; // "fLaC", a block header and the stream information
    if (!stream.read (reinterpret_cast<char*> (head.data()), head.size()) ||
        std::string (head.begin(), head.begin() + 4) != "fLaC" || (head[4] & 0x7f) != 0)
        return std::nullopt;
    const auto* info = head.data() + 8;
    const auto fixedBlockSize = static_cast<unsigned> (bitsAt (info, 16, 16));
    const auto maxFrameSize = bitsAt (info, 56, 24);
    const auto totalSamples = bitsAt (info, 108, 36);
    if (totalSamples == 0) // not known to the encoder: nothing was promised
        return std::nullopt;

    const auto stretch = std::min<std::uint64_t> (fileSize, std::max<std::uint64_t> (3 * maxFrameSize, 1 << 17));
    std::vector<unsigned char> tail (static_cast<std::size_t> (stretch));
    stream.seekg (static_cast<std::streamoff> (fileSize - stretch));
    if (!stream.read (reinterpret_cast<char*> (tail.data()), static_cast<std::streamsize> (tail.size())))
        return std::nullopt;

    struct Candidate
    {
        std::size_t position;
        std::uint64_t end;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i + 1 < tail.size(); ++i)
        if (const auto end = flacFrameEnd (tail.data() + i, tail.size() - i, fixedBlockSize); end.has_value())
            candidates.push_back ({ i, *end });

    std::vector<std::size_t> fileEnds{ tail.size() };
    if (tail.size() >= 128 && std::string (tail.end() - 128, tail.end() - 125) == "TAG")
        fileEnds.push_back (tail.size() - 128);
    for (auto c = candidates.size(); c-- > 0;)
    {
        auto ends = fileEnds;
        for (auto later = c + 1; later < candidates.size(); ++later)
            ends.push_back (candidates[later].position);
        for (const auto end : ends)
            if (end > candidates[c].position &&
                frameChecksumHolds (tail.data() + candidates[c].position, end - candidates[c].position))
                return candidates[c].end < totalSamples
                           ? std::optional<double> (static_cast<double> (candidates[c].end) / totalSamples)
                           : std::nullopt;
    }
    return std::nullopt;
}

bool looksLikeMp3 (const fs::path& input, const std::array<unsigned char, 4>& start)
{
    if (start[0] == 'I' && start[1] == 'D' && start[2] == '3')
        return true;
    // An MPEG audio frame header: eleven sync bits and a layer other than the reserved 0.
    if (start[0] == 0xff && (start[1] & 0xe0) == 0xe0 && ((start[1] >> 1) & 3) != 0)
        return true;
    return juce::String (input.extension().c_str()).equalsIgnoreCase (".mp3");
}

std::string seconds (double value) { return juce::String (value, 2).toStdString() + " s"; }
} // namespace

InputFacts checkInput (const fs::path& input, const juce::File& engineFile)
{
    struct stat status
    {
    };
    if (::stat (input.c_str(), &status) != 0)
        refuse (systemCause (errno));
    if (S_ISDIR (status.st_mode))
        refuse ("a folder, not an audio file");
    if (!S_ISREG (status.st_mode))
        refuse ("not a regular file");

    std::array<unsigned char, 4> start{};
    {
        const int fd = ::open (input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            refuse (systemCause (errno));
        const auto read = ::read (fd, start.data(), start.size());
        ::close (fd);
        if (read == 0)
            refuse ("empty (0 bytes)");
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (engineFile));
    if (reader == nullptr)
    {
        // Appended in place: g++ 12 warns, wrongly, about concatenating temporaries of these lengths.
        std::string cause;
        if (looksLikeMp3 (input, start))
            cause.append ("an MP3 file; kolu reads ").append (formatsRead).append (", not MP3");
        else
            cause.append ("not an audio file kolu reads (").append (formatsRead).append (")");
        refuse (cause);
    }

    InputFacts facts;
    facts.seconds = reader->sampleRate > 0.0 ? static_cast<double> (reader->lengthInSamples) / reader->sampleRate : 0.0;

    // The framework reads past the end of a cut file as silence: the missing audio would be measured as such.
    const auto fileSize = static_cast<std::uint64_t> (status.st_size);
    if (const auto declared = declaredAudio (input, fileSize); declared.has_value() && declared->end > fileSize)
    {
        const auto held = fileSize > declared->start ? fileSize - declared->start : 0;
        const auto promised = declared->end - declared->start;
        refuse ("cut short: its header promises " + seconds (facts.seconds) + " of audio, the file holds " +
                seconds (facts.seconds * static_cast<double> (held) / static_cast<double> (promised)));
    }
    if (const auto share = flacShareHeld (input, fileSize); share.has_value())
        refuse ("cut short: its header promises " + seconds (facts.seconds) + " of audio, the file holds " +
                seconds (facts.seconds * *share));
    return facts;
}

} // namespace kolu::cli
