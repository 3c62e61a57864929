/*
 * Checks ContentRuns::walk, which splits the time from 0 to the furthest position into chunks
 * sized from the pixel width. It asks the given function whether each chunk from..to holds data
 * and joins neighbouring chunks with the same answer into runs.
 */
#include "historygraph/ContentRuns.h"

#include <gtest/gtest.h>

namespace kolu::test::content_runs_test
{
namespace
{

TEST (ContentRuns, EqualAnswersJoinIntoRuns)
{
    // 40 minutes over 800 pixels: 3000 ms a pixel, 9000 ms a chunk; data in the first and last ten minutes.
    const auto hasContent = [] (unsigned long long from, unsigned long long)
    { return from < 600000 || from >= 1800000; };
    // The chunk starting at 594000 ms still has data and ends at 603000, so the first run ends
    // there, past the ten-minute mark. The last chunk is cut at 2400000.
    const auto runs = ContentRuns::walk (2400000, 800, hasContent);
    ASSERT_EQ (runs.size(), 3u);
    EXPECT_EQ (runs[0], (ContentRuns::Run{ 0, 603000, true }));
    EXPECT_FALSE (runs[1].hasContent);
    EXPECT_TRUE (runs[2].hasContent);
    EXPECT_EQ (runs[2].endMs, 2400000u);
}

TEST (ContentRuns, AlwaysAdvancesAndStopsAtTheFurthestPosition)
{
    struct Case
    {
        unsigned long long furthestMs;
        int width;
        size_t expectedCalls;
        const char* label;
    };
    const Case cases[] = {
        { 100, 1000, 100, "furthest below width / 6: 1 ms chunks, not 0" },
        { 1, 1000, 1, "one millisecond" },
        { 0, 1000, 0, "nothing yet" },
        { 2400000, 0, 0, "width 0" },
        { 2400000, -3, 0, "negative width" },
        { 3000, 1000, 334, "9 ms chunks, the last one shorter" },
    };
    for (const auto& c : cases)
    {
        // Every chunk answers true, so each case that walks at all yields one run ending at the
        // furthest position. A width of 0 or below, or a furthest position of 0, walks no chunk.
        size_t calls = 0;
        unsigned long long lastTo = 0;
        const auto runs = ContentRuns::walk (c.furthestMs, c.width,
                                             [&] (unsigned long long, unsigned long long to)
                                             {
                                                 ++calls;
                                                 lastTo = to;
                                                 return true;
                                             });
        EXPECT_EQ (calls, c.expectedCalls) << c.label;
        if (c.expectedCalls > 0)
        {
            EXPECT_EQ (lastTo, c.furthestMs) << c.label;
            ASSERT_EQ (runs.size(), 1u) << c.label;
        }
    }
}

} // namespace
} // namespace kolu::test::content_runs_test
