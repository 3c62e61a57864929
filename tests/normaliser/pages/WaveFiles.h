#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>

namespace kolu::test
{

/** Writes a PCM WAV header declaring `frames` frames and extends the file to that size; the audio is
    left as a hole, so long files cost no disk. */
inline void writeSparseWave (const juce::File& file, int channels, std::uint32_t sampleRate, int bits,
                             std::uint64_t frames)
{
    const auto blockAlign = static_cast<std::uint32_t> (channels * bits / 8);
    const auto dataSize = static_cast<std::uint32_t> (frames * blockAlign);
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataSize));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate * blockAlign));
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataSize));
    file.replaceWithData (out.getData(), out.getDataSize());
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 44 + dataSize);
}

} // namespace kolu::test
