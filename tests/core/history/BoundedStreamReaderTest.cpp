/*
 * Tests BoundedStreamReader. It reads fixed-size fields and zero-terminated strings from a JUCE
 * InputStream and counts the bytes left from the stream's position at construction. A read, string
 * or count that the remaining bytes or a given limit cannot hold throws damagedStreamMessage.
 * bytesOf builds test bytes through a MemoryOutputStream. UnknownLengthStream reports no length,
 * which the constructor must refuse.
 */
#include "history/BoundedStreamReader.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace bounded_stream_reader_test
{

using namespace kolu;
using kolu::test::errorOf;

namespace
{
// Every refusal in these tests must carry exactly this text.
constexpr auto damaged = BoundedStreamReader::damagedStreamMessage;

juce::MemoryBlock bytesOf (const std::function<void (juce::OutputStream&)>& write)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        write (out);
    }
    return block;
}

/** A stream that cannot tell its length, as a network stream would. */
class UnknownLengthStream : public juce::InputStream
{
public:
    // -1 is the JUCE value for an unknown length. Without a known length the reader cannot bound
    // its reads.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return true; }
    int read (void*, int) override { return 0; }
    juce::int64 getPosition() override { return 0; }
    bool setPosition (juce::int64) override { return false; }
};
} // namespace

TEST (BoundedStreamReader, ReadsLittleEndianFieldsAndCountsTheBytesLeft)
{
    const auto block = bytesOf (
        [] (juce::OutputStream& out)
        {
            out.writeInt (-5);
            out.writeInt64 (std::numeric_limits<juce::int64>::min());
            out.writeFloat (-0.25f);
            out.writeByte (7); // any non-zero byte is true
            out.writeByte (0);
            // The five bytes include the terminator, which readString consumes: the bytes left
            // reach 0 afterwards.
            out.write ("Name\0", 5);
        });
    juce::MemoryInputStream in (block, false);
    BoundedStreamReader reader (in);

    EXPECT_EQ (reader.getBytesLeft(), 4 + 8 + 4 + 2 + 5);
    EXPECT_EQ (reader.readInt32(), -5);
    EXPECT_EQ (reader.readInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ (reader.readFloat(), -0.25f);
    EXPECT_TRUE (reader.readBool());
    EXPECT_FALSE (reader.readBool());
    EXPECT_EQ (reader.readString (100), "Name");
    EXPECT_EQ (reader.getBytesLeft(), 0);
    // Once the bytes are used up, even a one-byte read is refused.
    EXPECT_EQ (errorOf ([&] { reader.readBool(); }), damaged);
}

TEST (BoundedStreamReader, StartsAtTheStreamsPosition)
{
    const auto block = bytesOf ([] (juce::OutputStream& out) { out.writeInt64 (1); });
    juce::MemoryInputStream in (block, false);
    // Starting at position 3 of 8 bytes leaves 5, too few for the 8-byte int64.
    in.setPosition (3);
    BoundedStreamReader reader (in);
    EXPECT_EQ (reader.getBytesLeft(), 5);
    EXPECT_EQ (errorOf ([&] { reader.readInt64(); }), damaged);
}

TEST (BoundedStreamReader, RefusesWhatTheRestOfTheStreamCannotHold)
{
    struct Case
    {
        const char* label;
        std::function<void (BoundedStreamReader&)> read;
    };
    // Ten bytes: an int32 of 100, then six bytes of "abcdef" without a terminator.
    const auto block = bytesOf (
        [] (juce::OutputStream& out)
        {
            out.writeInt (100);
            out.write ("abcdef", 6);
        });
    // A string over the limit is refused, here "abcdef" against 3. readCount32 (99, 0) reads 100,
    // above the cap of 99. readCount32 (1000, 1) asks for 100 one-byte entries, but only 6 bytes
    // remain after the count. readFloats of three floats needs 12 bytes of the 10.
    const Case cases[] = {
        { "an int64 past the end",
          [] (BoundedStreamReader& r)
          {
              r.readInt64();
              r.readInt64();
          } },
        { "a string without terminator",
          [] (BoundedStreamReader& r)
          {
              r.readInt32();
              r.readString (100);
          } },
        { "a string longer than allowed",
          [] (BoundedStreamReader& r)
          {
              r.readInt32();
              r.readString (3);
          } },
        { "a count above the cap", [] (BoundedStreamReader& r) { r.readCount32 (99, 0); } },
        { "a count the bytes left cannot hold", [] (BoundedStreamReader& r) { r.readCount32 (1000, 1); } },
        { "a negative count", [] (BoundedStreamReader& r) { r.checkCount (-1, 10, 0); } },
        { "floats past the end",
          [] (BoundedStreamReader& r)
          {
              float f[3];
              r.readFloats (f, 3);
          } },
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (block, false);
        // Each case gets a fresh stream and reader, because a failed read may leave the position
        // partway through.
        BoundedStreamReader reader (in);
        EXPECT_EQ (errorOf ([&] { c.read (reader); }), damaged) << c.label;
    }

    juce::MemoryInputStream in (block, false);
    BoundedStreamReader reader (in);
    // Entries costing 0 bytes leave only the cap to check, and a count equal to the cap passes.
    // This consumes 4 bytes.
    EXPECT_EQ (reader.readCount32 (100, 0), 100) << "a count at its cap, of entries that cost nothing";
    float floats[1];
    reader.readFloats (floats, 1);
    // 10 bytes, minus 4 for the count and 4 for the float, leaves 2.
    EXPECT_EQ (reader.getBytesLeft(), 2);
}

TEST (BoundedStreamReader, RefusesAStreamOfUnknownLength)
{
    UnknownLengthStream in;
    EXPECT_THROW (BoundedStreamReader reader (in), std::invalid_argument);
}

} // namespace bounded_stream_reader_test
