#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace kolu
{

/** Reads the fields of a stored binary stream (sessions and the histories inside them) and treats the stream as
    untrusted: it knows how many bytes are left and refuses, before reading, any field or record the rest of the
    stream cannot hold. Counts read from the stream are checked against the bytes left and against a hard cap
    before the caller loops or allocates with them, so a damaged or hostile stream costs no more work and memory
    than its own size.

    Every refusal is a std::runtime_error with damagedStreamMessage. Integers and floats are little-endian, a
    float is its IEEE 754 single-precision bytes, a bool one byte (any non-zero byte is true), a string UTF-8
    bytes up to a zero byte. */
class BoundedStreamReader
{
public:
    static constexpr const char* damagedStreamMessage = "File is not in the expected format";

    /** Reads from the stream's current position to its end. A stream that cannot tell its length is refused
        with std::invalid_argument: without it nothing could be bounded. [any thread, one at a time] */
    explicit BoundedStreamReader (juce::InputStream& input);

    /** Bytes between the read position and the end of the stream. [reader's thread] */
    std::int64_t getBytesLeft() const noexcept { return bytesLeft; }

    std::int32_t readInt32();
    std::int64_t readInt64();
    std::uint64_t readUInt64();
    float readFloat();
    bool readBool();

    /** A zero-terminated UTF-8 string of at most maxBytes bytes before its terminator. */
    std::string readString (std::int64_t maxBytes);

    /** Reads count floats; the caller has checked count with checkCount first. */
    void readFloats (float* destination, std::int64_t count);

    /** Refuses a count that is negative, above maxCount, or whose entries, each at least bytesPerEntry long,
        would need more than the bytes left. */
    void checkCount (std::int64_t count, std::int64_t maxCount, std::int64_t bytesPerEntry) const;

    /** An int64 count, checked with checkCount. */
    std::int64_t readCount64 (std::int64_t maxCount, std::int64_t bytesPerEntry);

    /** An int32 count, checked with checkCount. */
    std::int32_t readCount32 (std::int32_t maxCount, std::int64_t bytesPerEntry);

    /** Throws the damaged-stream error. [any thread] */
    [[noreturn]] static void fail();

    /** Throws the damaged-stream error unless the condition holds. [any thread] */
    static void require (bool condition)
    {
        if (!condition)
            fail();
    }

private:
    void readExactly (void* destination, std::int64_t numBytes);

    juce::InputStream& input;
    std::int64_t bytesLeft = 0;
};

} // namespace kolu
