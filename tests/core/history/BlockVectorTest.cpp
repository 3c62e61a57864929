/*
 * Tests BlockVector, which stores values in fixed-size blocks grouped into pages. Unwritten
 * indices read as the fill value, and the vector tracks the highest index written. A write past
 * the last accepted page throws a runtime_error and leaves the vector as it was. Block sizes below
 * one are rejected. Each case builds its own vector, so only the blocks its writes touch can
 * exist.
 */
#include "history/BlockVector.h"
#include "history/MaxValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace block_vector_test
{

using namespace kolu;

namespace
{
// Block b sits on page b / slotsPerPage at slot b % slotsPerPage.
constexpr unsigned long long slotsPerPage = BlockVector<float>::blocksPerPage;
// The +1 means every block below numPagesAccepted * slotsPerPage is accepted, and the first block
// past it is refused.
constexpr unsigned long long numPagesAccepted = BlockVector<float>::maxPages + 1;
// The fill value differs from every value written here, so reading it proves a slot was never
// written.
constexpr float defaultValue = -1.0f;
} // namespace

TEST (BlockVector, NewVectorIsEmpty)
{
    BlockVector<float> vector (15000, defaultValue);
    EXPECT_EQ (vector.getLastIndex(), 0u);
    EXPECT_EQ (vector.readValue (0), defaultValue);
    // Reads far beyond anything written, even at the largest index, return the fill value instead
    // of throwing.
    EXPECT_EQ (vector.readValue (std::numeric_limits<unsigned long long>::max()), defaultValue);
    EXPECT_EQ (vector.getNumBlockSlots(), 0u);
    EXPECT_FALSE (vector.hasBlock (0));
}

// One write into a new vector: which block, page and slot it lands in, and that only that block appears.
TEST (BlockVector, PageAndSlotArithmetic)
{
    struct Case
    {
        const char* label;
        int blockSize;
        unsigned long long index;
        unsigned long long expectedBlock;
    };
    // This is the last index of the last accepted page. One more index starts the first refused
    // page, as in the refusal test below. For ten million: 10,000,000 / 15000 = 666 remainder
    // 10,000, so the value lands in block 666.
    const unsigned long long lastAcceptedIndex = numPagesAccepted * slotsPerPage * 15000 - 1;
    const Case cases[] = {
        { "first index", 15000, 0, 0 },
        { "last index of block 0", 15000, 14999, 0 },
        { "first index of block 1", 15000, 15000, 1 },
        { "ten million: block 666, page 2, slot 154", 15000, 10'000'000, 666 },
        { "first block of page 1", 15000, slotsPerPage * 15000, slotsPerPage },
        { "last index of page 1024", 15000, lastAcceptedIndex, numPagesAccepted * slotsPerPage - 1 },
        { "block size one, last slot", 1, numPagesAccepted * slotsPerPage - 1, numPagesAccepted * slotsPerPage - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BlockVector<float> vector (c.blockSize, defaultValue);
        vector.writeValue (c.index, 3.0f);

        EXPECT_EQ (vector.readValue (c.index), 3.0f);
        EXPECT_EQ (vector.getLastIndex(), c.index);
        EXPECT_TRUE (vector.hasBlock (c.expectedBlock));
        // This guard keeps expectedBlock - 1 from wrapping around to the largest unsigned value
        // when the block is 0.
        if (c.expectedBlock > 0)
        {
            EXPECT_FALSE (vector.hasBlock (c.expectedBlock - 1));
        }
        EXPECT_FALSE (vector.hasBlock (c.expectedBlock + 1));

        // Slots walked: every page before the block's page counts whole, its own page up to the block.
        const auto page = c.expectedBlock / slotsPerPage;
        const auto slot = c.expectedBlock % slotsPerPage;
        // page * slotsPerPage + slot is the block number again, so the count is always
        // expectedBlock + 1.
        EXPECT_EQ (vector.getNumBlockSlots(), page * slotsPerPage + slot + 1);

        // The rest of the block reads as the fill value.
        const auto blockStart = c.expectedBlock * static_cast<unsigned long long> (c.blockSize);
        // If the write hit the block's first index, that index holds 3.0, so the fill check must
        // be skipped.
        if (c.index != blockStart)
        {
            EXPECT_EQ (vector.readValue (blockStart), defaultValue);
        }
    }
}

TEST (BlockVector, IndicesBeyondPage1024AreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* label;
        int blockSize;
        unsigned long long index;
    };
    const Case cases[] = {
        { "first index of page 1025", 15000, numPagesAccepted * slotsPerPage * 15000 },
        { "block size one, first slot of page 1025", 1, numPagesAccepted * slotsPerPage },
        { "block number beyond 32 bits", 1, 1ull << 40 },
        { "largest index", 15000, std::numeric_limits<unsigned long long>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BlockVector<float> vector (c.blockSize, defaultValue);
        // The earlier write gives the vector state that a refused write must not disturb.
        vector.writeValue (5, 1.0f);

        try
        {
            vector.writeValue (c.index, 2.0f);
            // ADD_FAILURE rather than FAIL, so the checks after the try still run and the loop
            // goes on to the next case.
            ADD_FAILURE() << "expected the capacity error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "maximum memory capacity reached");
        }
        EXPECT_EQ (vector.getLastIndex(), 5u);
        // Index 5 needs one slot with blocks of 15000, and six slots (5 / 1 + 1) with blocks of 1.
        EXPECT_EQ (vector.getNumBlockSlots(), 5u / static_cast<unsigned> (c.blockSize) + 1);
        EXPECT_EQ (vector.readValue (c.index), defaultValue);
        EXPECT_EQ (vector.readValue (5), 1.0f);
    }
}

TEST (BlockVector, LastIndexNeverDecreasesAndBlocksKeepTheirValues)
{
    // With blocks of 4, index 9 is in block 2 and index 2 is in block 0, so block 1 stays absent.
    BlockVector<float> vector (4, defaultValue);
    vector.writeValue (9, 9.0f);
    vector.writeValue (2, 2.0f);
    // The write at 2 comes after the write at 9, yet the last index stays at 9.
    EXPECT_EQ (vector.getLastIndex(), 9u);
    EXPECT_EQ (vector.readValue (2), 2.0f);
    EXPECT_EQ (vector.readValue (9), 9.0f);
    EXPECT_EQ (vector.readValue (8), defaultValue);
    EXPECT_FALSE (vector.hasBlock (1)); // indices 4 to 7 were never written
}

TEST (BlockVector, BlockSizeBelowOneIsRefused)
{
    EXPECT_THROW (BlockVector<float> (0, 0.0f), std::invalid_argument);
    EXPECT_THROW (BlockVector<float> (-3, 0.0f), std::invalid_argument);
}

TEST (BlockVector, HoldsMaxValueRecords)
{
    BlockVector<MaxValue> vector (10, MaxValue{});
    vector.writeValue (12, { 4.0f, true });
    EXPECT_EQ (vector.readValue (12).value, 4.0f);
    EXPECT_TRUE (vector.readValue (12).isStale);
    EXPECT_EQ (vector.readValue (11).value, std::numeric_limits<float>::infinity());
    EXPECT_FALSE (vector.readValue (11).isStale);
}

} // namespace block_vector_test
