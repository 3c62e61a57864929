/*
 * Tests the pure functions of SpanBars that turn marked sample ranges into drawable bars. They
 * cover the sample gap that a number of pixels spans, the merging of spans that lie closer than
 * that gap, and the x position and width of a bar on the strip and on the graph. Each test is a
 * table of cases checked in a loop, with the case label streamed into any failure message. Spans
 * are written in milliseconds and turned into samples at 48 kHz, so every expected value can be
 * worked out by hand.
 */
#include "historygraph/SpanBars.h"

#include <gtest/gtest.h>

namespace kolu::test::span_bars_test
{
namespace
{
// Sample rate that matches samplesPerMs: 48000 samples a second is 48 a millisecond.
constexpr double rate = 48000.0;
constexpr unsigned long long samplesPerMs = 48;

// Builds a span from millisecond bounds; for example, spanMs (0, 100) is samples 0 to 4800.
MarkedArea spanMs (unsigned long long startMs, unsigned long long endMs)
{
    return { startMs * samplesPerMs, endMs * samplesPerMs };
}

TEST (SpanBars, SpansCloserThanTheGapBecomeOneBar)
{
    // Three strip pixels at 50 ms/px are 150 ms, 7200 samples.
    const auto gap = SpanBars::samplesForPixels (3.0, 50.0, rate);
    // ASSERT rather than EXPECT, because every case below is worked out against this gap.
    ASSERT_EQ (gap, 7200u);

    struct Case
    {
        std::list<MarkedArea> spans;
        std::vector<MarkedArea> expected;
        const char* label;
    };
    // Gaps in samples: 100 ms is 4800, below 7200, so those spans merge; 150 ms is exactly 7200
    // and stays split, so merging needs a strictly smaller distance. In the chain, the gaps of 100
    // ms and then 90 ms both merge. An empty list gives an empty result.
    const Case cases[] = {
        { { spanMs (0, 100), spanMs (200, 300) }, { spanMs (0, 300) }, "two strip pixels apart: one bar" },
        { { spanMs (0, 100), spanMs (250, 300) }, { spanMs (0, 100), spanMs (250, 300) }, "exactly three apart: two" },
        { { spanMs (0, 500), spanMs (100, 200) }, { spanMs (0, 500) }, "a span inside the built one keeps its end" },
        { { spanMs (0, 100), spanMs (200, 300), spanMs (390, 400) }, { spanMs (0, 400) }, "a chain" },
        { {}, {}, "no spans" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpanBars::mergeCloseSpans (c.spans, gap), c.expected) << c.label;
}

TEST (SpanBars, GapIsZeroForUnusableRates)
{
    // A zero sample rate and a negative milliseconds-per-pixel both give a gap of 0 instead of a
    // negative or undefined count.
    EXPECT_EQ (SpanBars::samplesForPixels (3.0, 50.0, 0.0), 0u);
    EXPECT_EQ (SpanBars::samplesForPixels (3.0, -1.0, rate), 0u);
}

TEST (SpanBars, StripBarsAreClippedAtTheLeftAndSkippedOutside)
{
    struct Case
    {
        MarkedArea span;
        unsigned long long originMs;
        std::optional<SpanBars::Extent> expected;
        const char* label;
    };
    // At 50 ms a pixel: 1000 to 2000 ms is x 20 and width 20. A 10 ms span is 0.2 px, widened to
    // the minimum of 2. With the origin at 1500 the bar would start at -10 px, so it is clipped to
    // 0 and keeps the 500 ms (10 px) to its end. A span at 60000 ms would begin at 1200 px, past
    // the 1000-pixel strip.
    const Case cases[] = {
        { spanMs (1000, 2000), 0, SpanBars::Extent{ 20.0, 20.0 }, "inside" },
        { spanMs (1000, 1010), 0, SpanBars::Extent{ 20.0, 2.0 }, "short: minimum width" },
        { spanMs (1000, 2000), 1500, SpanBars::Extent{ 0.0, 10.0 }, "clipped at the left edge" },
        { spanMs (1000, 2000), 5000, std::nullopt, "wholly left of the strip" },
        { spanMs (60000, 61000), 0, std::nullopt, "wholly right of the strip" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpanBars::stripBar (c.span, rate, c.originMs, 50.0, 2.0, 1000.0), c.expected) << c.label;

    // Zero rate and zero strip width each give no bar rather than a division by zero or an empty
    // extent.
    EXPECT_EQ (SpanBars::stripBar (spanMs (1000, 2000), 0.0, 0, 50.0, 2.0, 1000.0), std::nullopt) << "rate 0";
    EXPECT_EQ (SpanBars::stripBar (spanMs (1000, 2000), rate, 0, 50.0, 2.0, 0.0), std::nullopt) << "width 0";
}

TEST (SpanBars, GraphBarsStartAtZeroRunToTheEdgeAndAreAtLeastTwoPixels)
{
    // A 1000-pixel graph at 50 ms/px whose window ends at 100 s shows 50 s to 100 s. Spans are drawn 20 ms
    // earlier than their sample positions say.
    constexpr unsigned long long viewEnd = 100000, span = 50000;
    struct Case
    {
        MarkedArea area;
        unsigned long long viewEndMs, visibleSpanMs;
        std::optional<SpanBars::Extent> expected;
        const char* label;
    };
    // Each span is shifted 20 ms earlier, then measured from the window start at 50 s: 60000 ms
    // gives (60000 - 50000) / 50 = x 200. In the short history the window starts at 10000 - 50000
    // = -40000 ms, so 1000 ms gives (1000 + 40000) / 50 = x 820. Unsigned arithmetic that wrapped
    // would put the bar far off the graph.
    const Case cases[] = {
        { spanMs (60020, 70020), viewEnd, span, SpanBars::Extent{ 200.0, 200.0 }, "inside" },
        { spanMs (40020, 70020), viewEnd, span, SpanBars::Extent{ 0.0, 400.0 }, "starts before: from 0" },
        { spanMs (90020, 120020), viewEnd, span, SpanBars::Extent{ 800.0, 200.0 }, "runs past: to the edge" },
        { spanMs (60020, 60040), viewEnd, span, SpanBars::Extent{ 200.0, 2.0 }, "under 2 px: 2 px wide" },
        { spanMs (10020, 20020), viewEnd, span, std::nullopt, "before the window" },
        { spanMs (100020, 120020), viewEnd, span, std::nullopt, "after the window" },
        // The history is shorter than the window: the window starts before 0, and must not wrap.
        { spanMs (1020, 2020), 10000, span, SpanBars::Extent{ 820.0, 20.0 }, "short history" },
    };
    // Arguments after the rate are the window end, the visible span, the graph width of 1000
    // pixels and 50 ms a pixel.
    for (const auto& c : cases)
        EXPECT_EQ (SpanBars::graphBar (c.area, rate, c.viewEndMs, c.visibleSpanMs, 1000, 50.0), c.expected) << c.label;
}

} // namespace
} // namespace kolu::test::span_bars_test
