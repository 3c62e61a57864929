/*
 * Checks that SectorisedHistoryVector keeps its overall, per-block and per-sector maxima in step
 * with a map-based reference while values are written, overwritten and rewritten out of order, and
 * that it refuses bad sizes and indices. Each write goes to both the vector and BruteForceHistory.
 * expectCachesMatch then walks every block up to the last written index and every sector inside
 * it, comparing the cached maxima with maxima recomputed from the map. sameMaximum lets the two
 * sides encode "no maximum" differently. Block and sector sizes count indices, and a block must be
 * a whole number of sectors.
 */
#include "history/SectorisedHistoryVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace sectorised_history_vector_test
{

using namespace kolu;

namespace
{
// Plus infinity is the "no value" marker: it is the history's defaultValue, and a new history
// reads it back.
constexpr auto inf = std::numeric_limits<float>::infinity();
// NaN is written like any value but must never become a maximum.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

// One write of a test row: the index it lands on and the value stored there.
struct Write
{
    unsigned long long index;
    float value;
};

// The reference: the largest stored value over a stretch that is a number and not "no value"; plus infinity when
// nothing was ever stored there, minus infinity when everything stored there is "no value" or not a number.
class BruteForceHistory
{
public:
    void write (unsigned long long index, float value) { values[index] = value; }

    // Scans the inclusive range [first, last]. Writes {0: -20, 1: inf} give maximum(0, 1) = -20,
    // while maximum(5, 9) with nothing written there gives inf.
    float maximum (unsigned long long first, unsigned long long last) const
    {
        bool anyWritten = false;
        auto largest = -inf;
        for (auto it = values.lower_bound (first); it != values.end() && it->first <= last; ++it)
        {
            anyWritten = true;
            // Plus infinity and NaN still mark the range as written, but they never raise largest.
            if (it->second != inf && !std::isnan (it->second) && it->second > largest)
                largest = it->second;
        }
        // Keeps "never written" (inf) apart from "written, but only with inf, NaN or -inf" (-inf).
        return anyWritten ? largest : inf;
    }

    // The range spans every possible index, so the whole map is scanned.
    float overall() const { return maximum (0, std::numeric_limits<unsigned long long>::max()); }

private:
    std::map<unsigned long long, float> values;
};

// Stretches that only ever received "no value" or NaN report differently in the cache (plus infinity, they never
// held a number) and in the reference (minus infinity): both mean "no maximum". Compare those as equal.
bool sameMaximum (float cached, float reference)
{
    // Covers exact finite matches and infinities of the same sign.
    if (cached == reference)
        return true;
    // Any pairing of the two infinities counts as "no maximum"; a finite value against either
    // infinity still fails.
    return (cached == inf || cached == -inf) && (reference == inf || reference == -inf);
}

void expectCachesMatch (const SectorisedHistoryVector& history, const BruteForceHistory& reference)
{
    // On a mismatch ASSERT_TRUE returns from this helper only, so the per-block checks are skipped
    // while the calling test carries on.
    ASSERT_TRUE (sameMaximum (history.GetMaxValue(), reference.overall()))
        << "GetMaxValue " << history.GetMaxValue() << ", reference " << reference.overall();

    // The casts make the block and sector arithmetic below run in unsigned long long, the index
    // type, so products such as (block + 1) * blockSize do not overflow int.
    const auto blockSize = static_cast<unsigned long long> (history.blockSize);
    const auto sectorSize = static_cast<unsigned long long> (history.sectorSize);
    // Checks blocks 0 through the block holding getLastIndex(). With blockSize 6 and last index 4,
    // only block 0 is checked.
    for (unsigned long long block = 0; block <= history.getLastIndex() / blockSize; ++block)
    {
        const auto blockEntry = history.getBlockMaximum (block);
        // Each block entry must be fresh after every write, not merely hold a matching value.
        EXPECT_FALSE (blockEntry.isStale) << "block " << block;
        EXPECT_TRUE (sameMaximum (blockEntry.value, reference.maximum (block * blockSize, (block + 1) * blockSize - 1)))
            << "block " << block << " caches " << blockEntry.value;

        // Steps through the sector starts of one block. With blockSize 15000 and sectorSize 1500
        // these are 0, 1500, …, 13500, ten sectors.
        for (auto first = block * blockSize; first < (block + 1) * blockSize; first += sectorSize)
        {
            const auto sector = history.getSectorMaximum (history.getSectorNumber (first));
            EXPECT_FALSE (sector.isStale) << "sector at " << first;
            EXPECT_TRUE (sameMaximum (sector.value, reference.maximum (first, first + sectorSize - 1)))
                << "sector at " << first << " caches " << sector.value;
        }
    }
}
} // namespace

// The sector number is the index divided by the sector size, truncated: 14999 / 1500 = 9, 15000 /
// 1500 = 10, 10'000'000 / 1500 = 6666.
TEST (SectorisedHistoryVector, SectorArithmetic)
{
    struct Case
    {
        const char* label;
        unsigned long long index;
        unsigned long long expectedSector;
    };
    // clang-format off
    const Case cases[] = {
        { "first index", 0, 0 },         { "last of sector 0", 1499, 0 },   { "first of sector 1", 1500, 1 },
        { "last of block 0", 14999, 9 }, { "first of block 1", 15000, 10 }, { "ten million", 10'000'000, 6666 },
    };
    // clang-format on

    SectorisedHistoryVector history (15000, 1500, 20, 48000.0f);
    EXPECT_EQ (history.updateRateMs, 20);
    EXPECT_EQ (history.indexOffset, 1);
    EXPECT_EQ (history.sampleRate, 48000.0f);
    // A new history's default is plus infinity, the "no value" marker.
    EXPECT_EQ (history.defaultValue, inf);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (history.getSectorNumber (c.index), c.expectedSector);
    }
}

// Sizes whose ratio is not whole, including a sector larger than its block, throw runtime_error
// with the one message. Zero sizes throw invalid_argument instead.
TEST (SectorisedHistoryVector, SizesThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* label;
        int blockSize;
        int sectorSize;
    };
    // clang-format off
    const Case misfits[] = {
        { "not a multiple", 15000, 1400 },
        { "sector larger than block", 1500, 15000 },
    };
    // clang-format on
    for (const auto& c : misfits)
    {
        SCOPED_TRACE (c.label);
        try
        {
            SectorisedHistoryVector history (c.blockSize, c.sectorSize, 20, 48000.0f);
            // Reaching this line means the constructor accepted a misfit.
            ADD_FAILURE() << "expected a refusal";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "blockSize needs to be a multiple of sectorSize!");
        }
    }
    // A zero sector size or a zero block size is refused with invalid_argument, not with the
    // runtime_error above.
    EXPECT_THROW (SectorisedHistoryVector (15000, 0, 20, 48000.0f), std::invalid_argument);
    EXPECT_THROW (SectorisedHistoryVector (0, 1, 20, 48000.0f), std::invalid_argument);
}

TEST (SectorisedHistoryVector, NewHistoryHasNoMaximum)
{
    SectorisedHistoryVector history (15000, 1500, 20, 48000.0f);
    // Nothing written yet, so the overall maximum is the "no value" marker.
    EXPECT_EQ (history.GetMaxValue(), inf);
    EXPECT_EQ (history.getLastIndex(), 0u);
    EXPECT_EQ (history.readValue (0), inf);
}

// Each row is a sequence of writes; after every write the overall, block and sector maxima must equal a brute-force
// maximum over the stored values. Rows that go back over earlier indices are the host transport jumping back.
TEST (SectorisedHistoryVector, MaximaMatchBruteForce)
{
    struct Case
    {
        const char* label;
        int blockSize;
        int sectorSize;
        std::vector<Write> writes;
        // Compared exactly with GetMaxValue rather than through sameMaximum, so it uses the
        // cache's own encoding. For example, "every value overwritten with no value" expects -inf.
        float expectedMaximum;
    };
    // clang-format off
    const Case cases[] = {
        { "rising appends", 6, 3, { { 0, -20 }, { 1, -10 }, { 2, -30 }, { 3, -5 }, { 4, -50 } }, -5 },
        { "overwrite the maximum lower", 15000, 1500, { { 0, -20 }, { 1, -10 }, { 2, -30 }, { 1, -40 } }, -20 },
        { "overwrite the maximum with no value", 15000, 1500, { { 0, -20 }, { 1, -10 }, { 2, -30 }, { 1, inf } }, -20 },
        { "minus infinity alone", 15000, 1500, { { 0, -inf } }, -inf },
        { "every value overwritten with no value", 6, 3, { { 0, -1 }, { 4, -2 }, { 0, inf }, { 4, inf } }, -inf },
        // The overwritten maximum is raised and a later write lands in the same sector before anyone asks.
        { "raise over the maximum, then a lower write", 15000, 1500, { { 0, 5 }, { 0, 7 }, { 1, 6 } }, 7 },
        { "raise over the maximum, then lower it again", 6, 3, { { 0, 5 }, { 0, 7 }, { 1, 6 }, { 0, 1 } }, 6 },
        { "equal values, one overwritten", 6, 3, { { 0, 4 }, { 1, 4 }, { 0, -9 } }, 4 },
        { "transport jump back over two blocks, lower",
          4, 2,
          { { 0, -8 }, { 1, -7 }, { 2, -6 }, { 3, -5 }, { 4, -4 }, { 5, -3 }, { 6, -2 }, { 7, -1 },
            { 2, -18 }, { 3, -19 }, { 4, -20 }, { 5, -21 }, { 6, -22 }, { 7, -23 } },
          -7 },
        { "transport jump back over two blocks, higher",
          4, 2, { { 0, -8 }, { 1, -7 }, { 2, -6 }, { 3, -5 }, { 4, -4 }, { 2, 1 }, { 3, 2 } }, 2 },
        { "descending values rewritten in rising order",
          6, 3, { { 0, 6 }, { 1, 5 }, { 2, 4 }, { 3, 3 }, { 4, 2 }, { 5, 1 }, { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } },
          2 },
        { "a far block then an early one", 10, 5, { { 1000, 3 }, { 2, 9 }, { 2, -1 } }, 3 },
        { "not a number never counts", 6, 3, { { 0, notANumber }, { 1, -3 }, { 1, notANumber } }, -inf },
        { "not a number over the maximum", 6, 3, { { 0, 2 }, { 1, -3 }, { 0, notANumber } }, -3 },
        { "overwrite with the same value", 6, 3, { { 0, 2 }, { 0, 2 } }, 2 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SectorisedHistoryVector history (c.blockSize, c.sectorSize, 20, 48000.0f);
        BruteForceHistory reference;
        for (const auto& write : c.writes)
        {
            SCOPED_TRACE (testing::Message() << "after writing " << write.value << " at " << write.index);
            history.writeValue (write.index, write.value);
            reference.write (write.index, write.value);
            // The caches are checked after every write, so a cache that catches up only on a later
            // write still fails.
            expectCachesMatch (history, reference);
        }
        // Example, "raise over the maximum, then a lower write": 5 at 0, then 7 at 0 raises the
        // maximum, then 6 at 1 leaves it, so the expected maximum is 7.
        EXPECT_EQ (history.GetMaxValue(), c.expectedMaximum);
    }
}

// Many random writes and rewrites over a few small blocks, against the brute-force maximum after each write.
TEST (SectorisedHistoryVector, MaximaMatchBruteForceUnderRandomRewrites)
{
    struct Case
    {
        const char* label;
        int blockSize;
        int sectorSize;
        unsigned long long indexRange;
        int numValues; // values are drawn from a small set so that equal maxima are common
    };
    // clang-format off
    const Case cases[] = {
        { "one sector per block", 4, 4, 20, 5 },
        { "three sectors per block", 12, 4, 60, 8 },
        { "sector of one value", 3, 1, 15, 4 },
        { "wide value range", 15, 5, 90, 1000 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fixed seed makes every run draw the same writes.
        std::mt19937 random (1234);
        std::uniform_int_distribution<unsigned long long> pickIndex (0, c.indexRange - 1);
        // The draw has numValues + 2 outcomes. With numValues 5, draws 0…4 become 0…-4, draw 5
        // becomes inf and draw 6 becomes -inf.
        std::uniform_int_distribution<int> pickValue (0, c.numValues + 1);

        SectorisedHistoryVector history (c.blockSize, c.sectorSize, 20, 48000.0f);
        BruteForceHistory reference;
        // 3000 writes over indexRange indices rewrite each index many times, about 150 times each
        // over 20 indices.
        for (int step = 0; step < 3000; ++step)
        {
            const auto index = pickIndex (random);
            const auto drawn = pickValue (random);
            const auto value = drawn == c.numValues       ? inf
                               : drawn == c.numValues + 1 ? -inf
                                                          : static_cast<float> (-drawn);
            history.writeValue (index, value);
            reference.write (index, value);
            // Only the overall maximum is checked per step; every block and sector is checked
            // once, after the last write.
            ASSERT_TRUE (sameMaximum (history.GetMaxValue(), reference.overall()))
                << "step " << step << ": " << value << " at " << index;
        }
        expectCachesMatch (history, reference);
    }
}

TEST (SectorisedHistoryVector, RefusedIndexLeavesValuesAndMaximaAsTheyWere)
{
    SectorisedHistoryVector history (15000, 1500, 20, 48000.0f);
    history.writeValue (3, -6.0f);
    // getIndexLimit() is the first index refused.
    EXPECT_THROW (history.writeValue (history.getIndexLimit(), 100.0f), std::runtime_error);
    EXPECT_THROW (history.writeValue (std::numeric_limits<unsigned long long>::max(), 100.0f), std::runtime_error);
    // The refused writes changed neither the maximum, the last index nor the number of block
    // slots.
    EXPECT_EQ (history.GetMaxValue(), -6.0f);
    EXPECT_EQ (history.getLastIndex(), 3u);
    EXPECT_EQ (history.getNumBlockSlots(), 1u);

    // One below the limit is accepted and its -1 becomes the new maximum over -6.
    history.writeValue (history.getIndexLimit() - 1, -1.0f); // the last index that fits
    EXPECT_EQ (history.GetMaxValue(), -1.0f);
}

} // namespace sectorised_history_vector_test
