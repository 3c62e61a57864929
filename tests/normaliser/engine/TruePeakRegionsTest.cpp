/*
 * Checks the true-peak region helpers against tables of cases at 48 kHz. buildRemeasureRegions
 * widens flagged spans and merges them. windowMeetsSpan tests a window against the spans.
 * flagTruePeakAreas turns history values over a maximum into spans. splitIntoTrialChunks cuts a
 * region into pieces, each fed from a warm-up before it. PassLimiting decides, block by block,
 * where a pass limits. Each row's label goes to SCOPED_TRACE, so one loop covers a table and a
 * failure names its row.
 */
#include "TruePeakRegions.h"

#include "history/SectorisedHistoryVector.h"

#include <gtest/gtest.h>

namespace true_peak_regions_test
{
using namespace kolu;

namespace
{
// One second in samples at 48 kHz; every position in the region rows is a multiple or fraction of
// it.
constexpr unsigned long long second = 48000;

// One row: the flagged spans given, the regions expected back in order, and the label printed when
// the row fails.
struct RegionCase
{
    std::list<MarkedArea> spans;
    std::vector<SampleRegion> expected;
    const char* label;
};

// Worked: 10 s to 11 s widens to 9 s to 14 s. In the merge row the second span widens to 13 s + 1
// to 18 s, which overlaps the first region, so the two join as 9 s to 18 s. At a gap of exactly
// four seconds the regions only touch at 14 s and stay separate.
const RegionCase regionCases[] = {
    { {}, {}, "nothing flagged, nothing to re-measure" },
    { { { 10 * second, 11 * second, true } }, { { 9 * second, 14 * second } }, "one second before, three after" },
    { { { second / 2, second, true } }, { { 0, 4 * second } }, "a place in the first second starts at 0" },
    { { { 10 * second, 11 * second, true }, { 14 * second + 1, 15 * second, true } },
      { { 9 * second, 18 * second } },
      "a gap under four seconds joins the regions" },
    { { { 10 * second, 11 * second, true }, { 15 * second, 16 * second, true } },
      { { 9 * second, 14 * second }, { 14 * second, 19 * second } },
      "a gap of four seconds or more keeps them apart" },
    { { { 10 * second, 11 * second, true }, { 12 * second, 13 * second, false } },
      { { 9 * second, 14 * second } },
      "spans below a minimum are no places to limit" },
};
} // namespace

TEST (TruePeakRegions, RegionsReachFromOneSecondBeforeToThreeSecondsAfterAndMerge)
{
    for (const auto& c : regionCases)
    {
        SCOPED_TRACE (c.label);
        // One second before each span and three seconds after it, the widths the rows expect.
        EXPECT_EQ (buildRemeasureRegions (c.spans, second, 3 * second), c.expected);
    }
}

TEST (TruePeakRegions, AWindowMeetsASpanWhereverThey)
{
    // The span covers 1000 to 2000. The rows show that a window's end is exclusive, so 0 to 1000
    // misses, while a window starting exactly on the span's end still meets it.
    const std::list<MarkedArea> spans{ { 1000, 2000, true } };
    struct WindowCase
    {
        unsigned long long start, end;
        bool meets;
        const char* label;
    };
    const WindowCase cases[] = {
        { 0, 1000, false, "ends where the span starts" }, { 0, 1001, true, "reaches into the span" },
        { 1500, 1600, true, "inside the span" },          { 900, 2100, true, "around the span" },
        { 2000, 3000, true, "starts on the span's end" }, { 2001, 3000, false, "after the span" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (windowMeetsSpan (spans, c.start, c.end), c.meets);
    }
}

TEST (TruePeakRegions, FlagsTheIntervalsAboveTheMaximumFromTheirStart)
{
    const float rate = 48000.0f;
    SectorisedHistoryVector history (300, 30, 20, rate);
    history.sampleRate = rate;
    // Length of one history value in samples; the flagged areas are checked in whole multiples of
    // it.
    const auto interval = static_cast<unsigned long long> (history.getSamplesPerValue());
    // Ten intervals: 3 and 4 above -3 dB, 8 above, the rest below; slot 6 never written.
    const float values[] = { -10, -10, -10, -2, -1, -10, 0, -10, -2.5f, -10 };
    // Slot 6 holds 0 in the table but is skipped, and only two areas are expected, so an unwritten
    // slot is not flagged.
    for (unsigned long long j = 0; j < 10; ++j)
        if (j != 6)
            history.writeValue (j, values[j]);

    const auto areas = flagTruePeakAreas (history, -3.0f);
    // Intervals 3 and 4 are neighbours and form one area, and interval 8 forms the other.
    ASSERT_EQ (areas->areas.size(), 2u);
    EXPECT_EQ (areas->areas.front().start, 3 * interval);
    // The first area's end only has to fall inside interval 4, not on an exact sample.
    EXPECT_GE (areas->areas.front().end, 4 * interval);
    EXPECT_LT (areas->areas.front().end, 5 * interval);
    EXPECT_EQ (areas->areas.back().start, 8 * interval);
    EXPECT_TRUE (areas->areas.front().isAbove && areas->areas.back().isAbove);
}

TEST (TruePeakRegions, RegionsAreCutIntoPiecesThatWarmUpOnTheAudioBefore)
{
    // Warm-up 3 s, pieces of 10 s, feeds on a 0.1 s grid.
    const auto warmUp = 3 * second, piece = 10 * second, grid = second / 10;
    struct Case
    {
        SampleRegion region;
        std::vector<TrialChunk> expected;
        const char* label;
    };
    // Each expected chunk reads feed start, region start, region end. The feed begins warmUp
    // earlier: 9 s + 7 gives 6 s + 7, cut down to the 0.1 s grid at 6 s, and it never goes below
    // 0. A 25 s region gives 0 to 10 s, 10 to 20 s and 20 to 25 s, with the later two fed from 7 s
    // and 17 s.
    const Case cases[] = {
        { { 9 * second, 14 * second }, { { 6 * second, 9 * second, 14 * second } }, "a short region is one piece" },
        { { 9 * second + 7, 14 * second }, { { 6 * second, 9 * second + 7, 14 * second } }, "feeds start on the grid" },
        { { second, 5 * second }, { { 0, second, 5 * second } }, "no feed before the file" },
        { { 0, 25 * second },
          { { 0, 0, piece }, { piece - warmUp, piece, 2 * piece }, { 2 * piece - warmUp, 2 * piece, 25 * second } },
          "each piece replaces where the one before stopped" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (splitIntoTrialChunks (c.region, warmUp, piece, grid), c.expected);
    }
}

TEST (TruePeakRegions, APassLimitsTheBlocksWithinASecondOfAFlaggedPlaceAndTheWholeTail)
{
    constexpr unsigned long long block = 8192;
    constexpr unsigned long long length = 20 * second + 100; // ends with a short block
    const std::list<MarkedArea> spans{ { 10 * second, 10 * second + 960, true } };
    const PassLimiting pass (spans, length, second, block);

    struct Case
    {
        unsigned long long position;
        bool limits;
        unsigned long long blockEnd;
        const char* label;
    };
    // Start of the block holding a position, e.g. 417797 lies in the block 417792 to 425984.
    const auto blockOf = [] (unsigned long long position) { return position / block * block; };
    // Worked: the span is 480000 to 480960. The block 409600 to 417792 does not limit. The block
    // 417792 to 425984 ends 54016 samples before the span, which is under a second plus a block,
    // so it limits. The block from 532480 starts 51520 after the span's end and does not limit. At
    // length - 50 the block end is cut to the length, 960100, and from the length on every block
    // limits.
    const Case cases[] = {
        { 0, false, block, "far before the place" },
        { blockOf (10 * second - second - 2 * block), false, blockOf (10 * second - second - 2 * block) + block,
          "over a second and two blocks before" },
        { blockOf (10 * second - second) - block + 5, true, blockOf (10 * second - second),
          "a block ending within a second and a block of the place, from within the block" },
        { 10 * second, true, blockOf (10 * second) + block, "the place itself" },
        { blockOf (11 * second + 960) + block, false, blockOf (11 * second + 960) + 2 * block,
          "a block starting over a second after" },
        { length - 50, false, length, "the file's last, short block ends with the file" },
        { length, true, length + block, "the tail limits throughout" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (pass.limitsAt (c.position), c.limits);
        EXPECT_EQ (pass.blockEndAfter (c.position), c.blockEnd);
    }
}
} // namespace true_peak_regions_test
