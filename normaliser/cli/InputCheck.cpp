#include "InputCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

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
        if (looksLikeMp3 (input, start))
            refuse (std::string ("an MP3 file; kolu reads ") + formatsRead + ", not MP3");
        refuse (std::string ("not an audio file kolu reads (") + formatsRead + ")");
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
    return facts;
}

} // namespace kolu::cli
