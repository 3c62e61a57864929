/*
 * Tests saving a HistoryVector to a stream and loading it back. The stored form has three int64
 * fields: value count (last index + 1), slot count and block size. Then each slot has a flag byte,
 * and a present block adds its floats below the value count. A block size unequal to the target's
 * must fail with blockSizeMismatchMessage. Any damaged or cut-short stream must fail with
 * damagedStreamMessage. In both cases the target must stay untouched. rawStream builds streams by
 * hand, and loadInto returns the error text.
 */
#include "history/HistoryStream.h"
#include "history/SectorisedHistoryVector.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace history_stream_test
{

using namespace kolu;
using kolu::test::errorOf;

namespace
{
// Infinity is the fill value, so reads of unwritten indices compare equal between source and
// loaded history.
constexpr auto noValue = std::numeric_limits<float>::infinity();
constexpr auto damaged = BoundedStreamReader::damagedStreamMessage;
constexpr auto mismatch = StoredHistory::blockSizeMismatchMessage;

juce::MemoryBlock streamOf (const HistoryVector& history)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    writeHistoryVectorToOutpuptStream (&history, &out);
    // Flushing makes the block hold every byte before it is returned.
    out.flush();
    return block;
}

/** A history stream written field by field, for streams no history would write. */
juce::MemoryBlock rawStream (juce::int64 valueCount, juce::int64 slotCount, juce::int64 blockSize,
                             const std::vector<std::vector<float>>& presentBlocks = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt64 (valueCount);
    out.writeInt64 (slotCount);
    out.writeInt64 (blockSize);
    // rawStream writes flags and values only for present blocks. Absent slots (zero bytes) must be
    // appended by the caller, as with tooManySlots.
    for (const auto& values : presentBlocks)
    {
        out.writeBool (true);
        for (auto v : values)
            out.writeFloat (v);
    }
    out.flush();
    return block;
}

std::string loadInto (HistoryVector& history, const juce::MemoryBlock& stream)
{
    juce::MemoryInputStream in (stream, false);
    // errorOf yields "no error" when nothing is thrown, which the round-trip cases expect.
    return errorOf ([&] { createHistoryVectorFromInputStream (&history, &in); });
}

bool isUntouched (const HistoryVector& history)
{
    // This is the state of a newly made history, used to show that a refused load stored nothing.
    return history.getLastIndex() == 0 && history.getNumBlockSlots() == 0 && !history.hasBlock (0);
}
} // namespace

TEST (HistoryStream, StoredFormAndRoundTrip)
{
    struct Case
    {
        const char* label;
        std::vector<unsigned long long> writtenIndices;
        std::size_t expectedBytes;
        juce::int64 expectedValueCount, expectedSlotCount;
    };
    // Block size 4: a slot costs one flag byte plus four bytes per value below the value count.
    const Case cases[] = {
        { "never written: value count 1, no slots, block size", {}, 24, 1, 0 },
        { "partly written last block: only values below the count", { 0, 1, 2, 3, 4, 5 }, 24 + 1 + 16 + 1 + 8, 6, 2 },
        { "slots without a block are one zero byte", { 9 }, 24 + 1 + 1 + 1 + 8, 10, 3 },
        { "a written index 0 alone", { 0 }, 24 + 1 + 4, 1, 1 },
    };
    for (const auto& c : cases)
    {
        HistoryVector source (4, noValue);
        for (auto index : c.writtenIndices)
            source.writeValue (index, 0.5f * static_cast<float> (index) - 1.0f);

        // Worked sizes: writing indices 0 to 5 gives two slots. Slot 0 costs 1 + 16 bytes, and
        // slot 1 costs 1 byte plus 8 for indices 4 and 5, so 24 + 17 + 9 = 50. Index 9 alone lands
        // in block 2: two absent one-byte slots, then 1 + 8 bytes for indices 8 and 9.
        const auto stream = streamOf (source);
        ASSERT_EQ (stream.getSize(), c.expectedBytes) << c.label;
        juce::MemoryInputStream header (stream, false);
        EXPECT_EQ (header.readInt64(), c.expectedValueCount) << c.label;
        EXPECT_EQ (header.readInt64(), c.expectedSlotCount) << c.label;
        EXPECT_EQ (header.readInt64(), 4) << c.label;

        HistoryVector loaded (4, noValue);
        ASSERT_EQ (loadInto (loaded, stream), "no error") << c.label;
        EXPECT_EQ (loaded.getLastIndex(), source.getLastIndex()) << c.label;
        // Sixteen indices cover four blocks, past the last index, so absent blocks and unwritten
        // tails are compared too.
        for (unsigned long long index = 0; index < 16; ++index)
        {
            EXPECT_EQ (loaded.readValue (index), source.readValue (index)) << c.label << " index " << index;
            EXPECT_EQ (loaded.hasBlock (index / 4), source.hasBlock (index / 4)) << c.label << " index " << index;
        }
    }
}

TEST (HistoryStream, SectorMaximaFollowTheLoadedValues)
{
    SectorisedHistoryVector source (6, 3, 20, 48000.0f);
    const float values[] = { -30.0f, -12.5f, -40.0f, -8.0f, -20.0f };
    for (unsigned long long i = 0; i < 5; ++i)
        source.writeValue (i + 7, values[i]);

    SectorisedHistoryVector loaded (6, 3, 20, 48000.0f);
    ASSERT_EQ (loadInto (loaded, streamOf (source)), "no error");
    // The loaded history's maxima are rebuilt from the loaded values: -8 is the largest of the
    // five.
    EXPECT_EQ (loaded.GetMaxValue(), -8.0f);
    // The sector of index 7 holds index 8 (-12.5) but not index 10 (-8), so its maximum is -12.5.
    EXPECT_EQ (loaded.getSectorMaximum (loaded.getSectorNumber (7)).value, -12.5f);
    EXPECT_FALSE (loaded.hasBlock (0));
}

TEST (HistoryStream, ABlockSizeMismatchStoresNothing)
{
    HistoryVector source (4, noValue);
    for (unsigned long long i = 0; i < 10; ++i)
        source.writeValue (i, 1.0f);

    struct Case
    {
        const char* label;
        juce::MemoryBlock stream;
    };
    // A block size of 0 or a negative block size counts as a mismatch, not as damage. The 2^32 + 5
    // case passes only if the full 64-bit field is compared.
    const Case cases[] = {
        { "block size 4 into a history of 5", streamOf (source) },
        { "2^32 + 5 narrows to 5 but is not 5", rawStream (2, 1, (1LL << 32) + 5, { { 1.0f, 2.0f } }) },
        { "block size 0", rawStream (1, 0, 0) },
        { "negative block size", rawStream (1, 0, -5) },
    };
    for (const auto& c : cases)
    {
        // Block size 5 against the stored 4, or against the hand-made sizes.
        HistoryVector target (5, noValue);
        EXPECT_EQ (loadInto (target, c.stream), mismatch) << c.label;
        EXPECT_TRUE (isUntouched (target)) << c.label;
    }
}

TEST (HistoryStream, DamagedCountsAreRefusedBeforeAnyLoopOrStore)
{
    struct Case
    {
        const char* label;
        juce::MemoryBlock stream;
    };
    const auto cap = StoredHistory::maxSlotCount;
    // Passing true to this MemoryBlock constructor zero-fills it, so every extra slot flag is
    // present as an "absent" byte. The refusal must therefore come from the cap, not from a
    // shortage of bytes.
    juce::MemoryBlock manyAbsentSlots (static_cast<std::size_t> (cap + 1), true);
    auto tooManySlots = rawStream (1, cap + 1, 4);
    tooManySlots.append (manyAbsentSlots.getData(), manyAbsentSlots.getSize());

    // A value count of 0 is refused even though a never-written history stores 1. Nine values
    // cannot fit in two slots of 4. A value count above zero with no slots is refused.
    const Case cases[] = {
        { "value count 0", rawStream (0, 1, 4, { {} }) },
        { "negative value count", rawStream (-1, 1, 4, { {} }) },
        { "value count beyond the listed slots", rawStream (9, 2, 4, { { 1, 2, 3, 4 }, { 5, 6, 7, 8 } }) },
        { "negative slot count", rawStream (1, -1, 4) },
        { "slot count 2^62", rawStream (1, 1LL << 62, 4) },
        { "slot count 2^31", rawStream (1, 1LL << 31, 4) },
        { "more slots than a history has, every flag present", tooManySlots },
        { "more slots than bytes left", rawStream (4, 3, 4, { { 1, 2, 3, 4 } }) },
        { "a block's values cut short", rawStream (8, 2, 4, { { 1, 2, 3, 4 }, { 5, 6 } }) },
        { "value count 2^31 over no slot", rawStream (1LL << 31, 0, 4) },
        { "value count 5 over no slot", rawStream (5, 0, 4) },
    };
    for (const auto& c : cases)
    {
        HistoryVector target (4, noValue);
        EXPECT_EQ (loadInto (target, c.stream), damaged) << c.label;
        EXPECT_TRUE (isUntouched (target)) << c.label;
    }
}

TEST (HistoryStream, EveryTruncationIsRefusedWithNothingStored)
{
    HistoryVector source (4, noValue);
    for (unsigned long long index : { 0ull, 1ull, 2ull, 9ull, 10ull })
        source.writeValue (index, static_cast<float> (index));
    const auto stream = streamOf (source);

    // Every prefix shorter than the full stream, down to length 0, must be refused. The source has
    // blocks 0 and 2 and an absent block 1, so cuts fall in the header, in flags and in values.
    for (std::size_t length = 0; length < stream.getSize(); ++length)
    {
        HistoryVector target (4, noValue);
        juce::MemoryBlock cut (stream.getData(), length);
        EXPECT_EQ (loadInto (target, cut), damaged) << "first " << length << " bytes";
        EXPECT_TRUE (isUntouched (target)) << "first " << length << " bytes";
    }
}

} // namespace history_stream_test
