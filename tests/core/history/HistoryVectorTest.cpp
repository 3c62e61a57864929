/*
 * Tests HistoryVector in three areas. getIndexForPosition turns sample positions into indices.
 * hasContentInSection reports whether a present block falls in a millisecond range. copyContent
 * copies between histories. configure sets the update rate and sample rate that these calls divide
 * by, and an index offset of 1.
 */
#include "history/HistoryVector.h"
#include "history/SectorisedHistoryVector.h"

#include <gtest/gtest.h>

#include <limits>

namespace history_vector_test
{

using namespace kolu;

namespace
{
constexpr auto noValue = std::numeric_limits<float>::infinity();
constexpr auto largestPosition = std::numeric_limits<unsigned long long>::max();
// Misaligned positions must throw exactly this text.
const char* const misaligned =
    "Sample position doesn't fall onto updateRateMs boundary, please use aligned sample position";

void configure (HistoryVector& history, int updateRateMs, float sampleRate)
{
    history.updateRateMs = updateRateMs;
    // With offset 1, a position one sample past a boundary is also accepted, as the cases at 961
    // and 1 show.
    history.indexOffset = 1;
    history.sampleRate = sampleRate;
}
} // namespace

TEST (HistoryVector, IndexOfPosition)
{
    struct Case
    {
        const char* label;
        int updateRateMs;
        float sampleRate;
        unsigned long long position;
        // -1 marks a refused position, since valid indices are never negative.
        long long expectedIndex; // -1: refused as misaligned
    };
    // At 48 kHz and 20 ms, a value spans 960 samples. Position 960 maps to 0 and 961 to 1, but 962
    // has remainder 2 and is refused. 7 × 4410 gives index 6. One hour of 480-sample values gives
    // 360000 - 1. A rate of 0 or 0.1 samples per value is refused.
    const Case cases[] = {
        { "first boundary lands at index 0", 20, 48000.0f, 960, 0 },
        { "second boundary", 20, 48000.0f, 1920, 1 },
        { "one sample past a boundary lands one index later", 20, 48000.0f, 961, 1 },
        { "two samples past a boundary", 20, 48000.0f, 962, -1 },
        { "position 0 would be index -1", 20, 48000.0f, 0, -1 },
        { "position 1 (remainder equals the offset)", 20, 48000.0f, 1, 0 },
        { "short-term at 44.1 kHz", 100, 44100.0f, 4410 * 7, 6 },
        { "one hour of 10 ms values", 10, 48000.0f, 3600ull * 48000, 359999 },
        { "no samples per value", 20, 0.0f, 960, -1 },
        { "a fraction of a sample per value", 1, 100.0f, 5, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        HistoryVector history (15000, noValue);
        configure (history, c.updateRateMs, c.sampleRate);
        if (c.expectedIndex < 0)
        {
            try
            {
                (void) history.getIndexForPosition (c.position);
                // ADD_FAILURE keeps the loop running through the remaining cases.
                ADD_FAILURE() << "expected the alignment error";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), misaligned);
            }
        }
        else
        {
            EXPECT_EQ (history.getIndexForPosition (c.position), static_cast<unsigned long long> (c.expectedIndex));
        }
    }
}

TEST (HistoryVector, IndexOfAPositionBeyondTheCapacityIsRefused)
{
    HistoryVector history (15000, noValue);
    configure (history, 20, 48000.0f);
    // Position firstRefusedIndex × 960 maps to firstRefusedIndex - 1, the last accepted index. The
    // next boundary maps to the limit itself and throws.
    const auto firstRefusedIndex = history.getIndexLimit();
    EXPECT_EQ (history.getIndexForPosition (firstRefusedIndex * 960), firstRefusedIndex - 1);
    EXPECT_THROW ((void) history.getIndexForPosition ((firstRefusedIndex + 1) * 960), std::runtime_error);
    // The largest aligned position must throw rather than wrap around into a small index.
    EXPECT_THROW ((void) history.getIndexForPosition (largestPosition - largestPosition % 960), std::runtime_error);
}

TEST (HistoryVector, HasContentInSection)
{
    // 20 ms values at 48 kHz, blocks of 10 values: block b covers (10 b + 1) * 20 ms to (10 b + 10) * 20 ms.
    struct Case
    {
        const char* label;
        unsigned long long fromMs;
        unsigned long long toMs;
        bool expected;
    };
    // In the cases, 200 to 399 ms stays in the absent block 1, while extending to 400 ms reaches
    // the present block 2. A range whose start lies after its end is false.
    const Case cases[] = {
        { "0 to 0 with block 0 present", 0, 0, true },
        { "inside block 1, which is absent", 200, 399, false },
        { "block 1 to block 2", 200, 400, true },
        { "from after to", 400, 0, false },
        { "after the last block", 1000, 5000, false },
        { "the whole range of positions", 0, std::numeric_limits<unsigned long long>::max(), true },
        { "far beyond the history", 1ull << 50, std::numeric_limits<unsigned long long>::max(), false },
    };

    HistoryVector history (10, noValue);
    configure (history, 20, 48000.0f);
    history.writeValue (3, -10.0f);  // block 0
    history.writeValue (25, -20.0f); // block 2

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (history.hasContentInSection (c.fromMs, c.toMs), c.expected);
    }
}

TEST (HistoryVector, NewOrUnconfiguredHistoryHasNoContent)
{
    HistoryVector fresh (10, noValue);
    configure (fresh, 20, 48000.0f);
    EXPECT_FALSE (fresh.hasContentInSection (0, 0));
    EXPECT_FALSE (fresh.hasContentInSection (0, std::numeric_limits<unsigned long long>::max()));

    HistoryVector unconfigured (10, noValue); // no update rate: must not divide by zero
    unconfigured.writeValue (0, 1.0f);
    EXPECT_FALSE (unconfigured.hasContentInSection (0, 1000));
}

TEST (HistoryVector, CopyContentWritesOnlyPresentBlocksUpToLastIndex)
{
    // Blocks of 10 values here, so indices 4, 21 and 23 fill blocks 0 and 2 only.
    SectorisedHistoryVector source (10, 5, 20, 48000.0f);
    source.writeValue (4, -12.0f);  // block 0
    source.writeValue (21, -3.0f);  // block 2
    source.writeValue (23, -30.0f); // last index, in block 2

    SectorisedHistoryVector target (10, 5, 20, 48000.0f);
    target.copyContent (&source);

    EXPECT_TRUE (target.hasBlock (0));
    EXPECT_FALSE (target.hasBlock (1));
    EXPECT_TRUE (target.hasBlock (2));
    EXPECT_EQ (target.getLastIndex(), 23u);
    for (unsigned long long i = 0; i < 30; ++i)
        EXPECT_EQ (target.readValue (i), source.readValue (i)) << "index " << i;
    // The copied maxima come from the copied values: -3 is the largest of -12, -3 and -30.
    EXPECT_EQ (target.GetMaxValue(), -3.0f);
    EXPECT_EQ (target.GetMaxValue(), source.GetMaxValue());
}

TEST (HistoryVector, CopyContentRefusesASourceTheTargetCannotHoldAndKeepsItsValues)
{
    HistoryVector source (15000, noValue);
    // With blocks of 100 this index falls in the first block of page 1025, past the capacity. With
    // blocks of 15000 it fits well inside.
    source.writeValue (BlockVector<float>::blocksPerPage * 1025 * 100, 1.0f); // fits blocks of 15000, not of 100

    HistoryVector target (100, noValue);
    target.writeValue (7, 7.0f);
    // The refusal comes before any write, which is why the target's earlier value and single slot
    // remain.
    EXPECT_THROW (target.copyContent (&source), std::runtime_error);
    EXPECT_EQ (target.getLastIndex(), 7u);
    EXPECT_EQ (target.readValue (7), 7.0f);
    EXPECT_EQ (target.getNumBlockSlots(), 1u);

    // A null source copies nothing and does not throw.
    target.copyContent (nullptr); // nothing to copy
    EXPECT_EQ (target.getLastIndex(), 7u);
}

} // namespace history_vector_test
