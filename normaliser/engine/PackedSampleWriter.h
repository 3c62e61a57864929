#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace kolu
{

/** How a file stores one sample. */
struct SampleEncoding
{
    int bitsPerSample = 16; // 8, 16, 24 or 32
    bool isFloat = false;   // 32-bit IEEE floats
    bool bigEndian = false;
    bool unsignedBytes = false; // 8-bit samples offset by 128, as WAV stores them

    int bytesPerSample() const noexcept { return bitsPerSample / 8; }
};

/** The sample data of an uncompressed file: each block's channels interleaved in `channelOrder`, encoded and
    appended to the stream. Subclasses write the container's header around it. [pass thread] */
class PackedSampleWriter : public juce::AudioFormatWriter
{
public:
    /** True for the bit depths this writer can store. [any thread] */
    static bool canEncode (const SampleEncoding& encoding) noexcept;

    bool write (const int** samples, int numSamples) override;

protected:
    /** `channelOrder[i]` is the source channel stored i-th in each frame; an empty order keeps the source's.
        Blocks that would take the sample data past `maxDataBytes` are refused. */
    PackedSampleWriter (juce::OutputStream* stream, const juce::String& nameOfFormat, double sampleRate,
                        int numChannels, const SampleEncoding& encoding, std::vector<int> channelOrder,
                        juce::uint64 maxDataBytes);

    juce::uint64 getDataBytesWritten() const noexcept { return dataBytesWritten; }
    juce::uint64 getFramesWritten() const noexcept { return framesWritten; }
    int bytesPerFrame() const noexcept { return encoding.bytesPerSample() * static_cast<int> (numChannels); }

private:
    void encode (const int* const* channels, void* destination, int numSamples);

    SampleEncoding encoding;
    std::vector<int> channelOrder;
    juce::uint64 maxDataBytes;
    juce::uint64 dataBytesWritten = 0;
    juce::uint64 framesWritten = 0;
    std::vector<const int*> orderedChannels;
    juce::HeapBlock<char> packed;
    size_t packedCapacity = 0;
};

} // namespace kolu
