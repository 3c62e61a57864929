/*
 * Packs the framework's per-channel samples into the interleaved byte layout an encoding
 * describes, then appends them to the stream. `canEncode` says which encodings are supported. The
 * constructor fixes the channel order and tells the framework whether to hand over floats or
 * integers. Each `write` then checks the data limit, reorders the channels in `encode`, converts
 * and interleaves them through `interleaveIn` and `interleave`, and only then counts the bytes and
 * frames.
 */
#include "PackedSampleWriter.h"

#include <numeric>

namespace kolu
{

namespace
{
using namespace juce;

// The framework hands integer writers full-scale 32-bit integers and floating-point writers the floats themselves;
// these are the same conversions its own WAV and AIFF writers make, so that a file's samples do not depend on
// which writer made it.
template <typename DestinationFormat, typename Endianness>
void interleave (const int* const* channels, int numChannels, void* destination, int numSamples, bool fromFloats)
{
    using Destination = AudioData::Format<DestinationFormat, Endianness>;
    using Target = typename AudioData::InterleavedDest<Destination>::DataType;
    // With fromFloats the int pointers really carry floats, so they are read as Float32; otherwise
    // as full-scale Int32.
    if (fromFloats)
        AudioData::interleaveSamples (
            AudioData::NonInterleavedSource<AudioData::Format<AudioData::Float32, AudioData::NativeEndian>>{
                reinterpret_cast<const float* const*> (channels), numChannels },
            AudioData::InterleavedDest<Destination>{ static_cast<Target> (destination), numChannels }, numSamples);
    else
        AudioData::interleaveSamples (
            AudioData::NonInterleavedSource<AudioData::Format<AudioData::Int32, AudioData::NativeEndian>>{
                reinterpret_cast<const uint32* const*> (channels), numChannels },
            AudioData::InterleavedDest<Destination>{ static_cast<Target> (destination), numChannels }, numSamples);
}

template <typename Endianness>
void interleaveIn (const SampleEncoding& encoding, const int* const* channels, int numChannels, void* destination,
                   int numSamples, bool fromFloats)
{
    // The destination type comes from the bit depth alone, with the endianness fixed by the
    // caller's template argument.
    switch (encoding.bitsPerSample)
    {
        case 8:
            // At 8 bits the encoding decides whether bytes are stored unsigned or signed.
            if (encoding.unsignedBytes)
                interleave<AudioData::UInt8, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            else
                interleave<AudioData::Int8, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            break;
        case 16:
            interleave<AudioData::Int16, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            break;
        case 24:
            interleave<AudioData::Int24, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            break;
        // Of the encodings `canEncode` accepts, only 32-bit ones reach this branch, as float or
        // integer.
        default:
            if (encoding.isFloat)
                interleave<AudioData::Float32, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            else
                interleave<AudioData::Int32, Endianness> (channels, numChannels, destination, numSamples, fromFloats);
            break;
    }
}
} // namespace

// Floats are accepted only at 32 bits, integers at 8, 16, 24 or 32; the file writers refuse to be
// created for anything else.
bool PackedSampleWriter::canEncode (const SampleEncoding& encoding) noexcept
{
    const auto bits = encoding.bitsPerSample;
    return encoding.isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

PackedSampleWriter::PackedSampleWriter (juce::OutputStream* stream, const juce::String& nameOfFormat, double rate,
                                        int channels, const SampleEncoding& sampleEncoding, std::vector<int> order,
                                        juce::uint64 maxBytes)
    : AudioFormatWriter (stream, nameOfFormat, rate, static_cast<unsigned int> (channels),
                         static_cast<unsigned int> (sampleEncoding.bitsPerSample)),
      encoding (sampleEncoding), channelOrder (std::move (order)), maxDataBytes (maxBytes),
      orderedChannels (static_cast<size_t> (channels) + 1, nullptr)
{
    // An order that does not name one source per channel is replaced by the identity order 0, 1, 2
    // and so on.
    if (channelOrder.size() != static_cast<size_t> (channels))
    {
        channelOrder.resize (static_cast<size_t> (channels));
        std::iota (channelOrder.begin(), channelOrder.end(), 0);
    }
    // This flag makes the framework pass floats cast to int pointers, which `encode` passes on as
    // fromFloats.
    usesFloatingPointData = encoding.isFloat;
}

bool PackedSampleWriter::write (const int** samples, int numSamples)
{
    if (numSamples <= 0)
        return true;
    const auto bytes = static_cast<size_t> (numSamples) * static_cast<size_t> (bytesPerFrame());
    // A block that would pass maxDataBytes is refused whole, with nothing written and no counter
    // changed.
    if (dataBytesWritten + bytes > maxDataBytes)
        return false;
    // The packing buffer only grows: a block of 4096 frames at a bytesPerFrame of 6 needs 24576
    // bytes, and later smaller blocks reuse it.
    if (bytes > packedCapacity)
    {
        packed.allocate (bytes, false);
        packedCapacity = bytes;
    }
    encode (samples, packed.get(), numSamples);
    // A failed stream write returns false before the counters move, so they count only bytes that
    // were accepted.
    if (!output->write (packed.get(), bytes))
        return false;
    dataBytesWritten += bytes;
    framesWritten += static_cast<juce::uint64> (numSamples);
    return true;
}

void PackedSampleWriter::encode (const int* const* channels, void* destination, int numSamples)
{
    // Output channel i takes input channel channelOrder[i], so an order of {1, 0} swaps a stereo
    // pair; the extra last entry stays nullptr.
    for (size_t i = 0; i < channelOrder.size(); ++i)
        orderedChannels[i] = channels[channelOrder[i]];
    const auto count = static_cast<int> (channelOrder.size());
    if (encoding.bigEndian)
        interleaveIn<juce::AudioData::BigEndian> (encoding, orderedChannels.data(), count, destination, numSamples,
                                                  usesFloatingPointData);
    else
        interleaveIn<juce::AudioData::LittleEndian> (encoding, orderedChannels.data(), count, destination, numSamples,
                                                     usesFloatingPointData);
}

} // namespace kolu
