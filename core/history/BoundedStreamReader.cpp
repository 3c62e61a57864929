/*
 * Reads little-endian fields from a juce::InputStream while tracking bytesLeft, so each read and
 * each count is checked against what the stream can still hold before bytes are consumed or memory
 * is spent. readExactly is the one path that consumes bytes and lowers bytesLeft, and each typed
 * reader goes through it; each refusal throws through require and fail.
 */
#include "history/BoundedStreamReader.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace kolu
{

BoundedStreamReader::BoundedStreamReader (juce::InputStream& inputToUse) : input (inputToUse)
{
    const auto total = input.getTotalLength();
    if (total < 0)
        throw std::invalid_argument ("a stored stream must know its length");
    const auto position = input.getPosition();
    // A position outside 0 to the total leaves nothing to read, so every later read fails instead
    // of running past the end.
    bytesLeft = position >= 0 && position <= total ? total - position : 0;
}

void BoundedStreamReader::fail() { throw std::runtime_error (damagedStreamMessage); }

void BoundedStreamReader::readExactly (void* destination, std::int64_t numBytes)
{
    // Checked before any byte is read, so a request past the end consumes nothing.
    require (numBytes >= 0 && numBytes <= bytesLeft);
    auto* bytes = static_cast<char*> (destination);
    // juce::InputStream::read takes an int: large requests go in pieces.
    constexpr std::int64_t piece = 1 << 30;
    while (numBytes > 0)
    {
        const auto wanted = static_cast<int> (std::min (numBytes, piece));
        const auto got = input.read (bytes, wanted);
        require (got == wanted); // a stream shorter than it claimed, or a read error
        bytes += got;
        numBytes -= got;
        bytesLeft -= got;
    }
}

std::int32_t BoundedStreamReader::readInt32()
{
    char bytes[4];
    readExactly (bytes, sizeof (bytes));
    return static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes));
}

// A count read this way may come out negative, which checkCount refuses.
std::int64_t BoundedStreamReader::readInt64() { return static_cast<std::int64_t> (readUInt64()); }

std::uint64_t BoundedStreamReader::readUInt64()
{
    char bytes[8];
    readExactly (bytes, sizeof (bytes));
    return static_cast<std::uint64_t> (juce::ByteOrder::littleEndianInt64 (bytes));
}

float BoundedStreamReader::readFloat()
{
    const auto bits = static_cast<std::uint32_t> (readInt32());
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

bool BoundedStreamReader::readBool()
{
    char byte;
    readExactly (&byte, 1);
    return byte != 0;
}

std::string BoundedStreamReader::readString (std::int64_t maxBytes)
{
    std::string text;
    for (;;)
    {
        char byte;
        readExactly (&byte, 1);
        if (byte == 0)
            return text;
        // The terminator does not count toward maxBytes: with maxBytes 3, "abc" then a zero byte
        // passes, while a fourth byte before the zero fails.
        require (static_cast<std::int64_t> (text.size()) < maxBytes);
        text.push_back (byte);
    }
}

void BoundedStreamReader::readFloats (float* destination, std::int64_t count)
{
    // Dividing bytesLeft rather than multiplying count keeps count × 4 from overflowing.
    require (count >= 0 && count <= bytesLeft / 4);
    static_assert (sizeof (float) == 4);
    readExactly (destination, count * 4);
    // On little-endian hosts the stored bytes already are the floats; a big-endian host swaps each
    // one in place.
    if constexpr (!juce::ByteOrder::isBigEndian())
        return;
    for (std::int64_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, destination + i, 4);
        bits = juce::ByteOrder::swap (bits);
        std::memcpy (destination + i, &bits, 4);
    }
}

void BoundedStreamReader::checkCount (std::int64_t count, std::int64_t maxCount, std::int64_t bytesPerEntry) const
{
    require (count >= 0 && count <= maxCount);
    // A bytesPerEntry of zero or less skips this check; the division keeps count × bytesPerEntry
    // from overflowing.
    require (bytesPerEntry <= 0 || count <= bytesLeft / bytesPerEntry);
}

std::int64_t BoundedStreamReader::readCount64 (std::int64_t maxCount, std::int64_t bytesPerEntry)
{
    const auto count = readInt64();
    checkCount (count, maxCount, bytesPerEntry);
    return count;
}

std::int32_t BoundedStreamReader::readCount32 (std::int32_t maxCount, std::int64_t bytesPerEntry)
{
    const auto count = readInt32();
    checkCount (count, maxCount, bytesPerEntry);
    return count;
}

} // namespace kolu
