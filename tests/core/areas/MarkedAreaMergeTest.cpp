/*
 * Tests mergeSpans, which merges a source list of spans into a result list and leaves the union in
 * the result. A table of cases pins down the edges: spans that touch, lie inside, cover or extend
 * into others, single positions and the largest positions. Two random tests merge several lists
 * one after another, as mergeAll does, and compare the outcome with a reference built by sorting
 * all spans and joining those that share a position. Vectors are used for writing and comparing
 * spans, and are turned into std::list only around each call to mergeSpans.
 */
#include "MarkedAreaPrinting.h"
#include "areas/SpanMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace marked_area_merge_test
{

using namespace kolu;

namespace
{
using Spans = std::vector<MarkedArea>;
// The top of the position range, so that a case can place a span on the last two positions.
constexpr auto largest = std::numeric_limits<unsigned long long>::max();

std::list<MarkedArea> toList (const Spans& spans) { return { spans.begin(), spans.end() }; }

Spans toVector (const std::list<MarkedArea>& spans) { return { spans.begin(), spans.end() }; }

// The source goes in as a temporary list; only the list built from result is changed, and that is
// what is returned. The arguments run source then result, the reverse of the Case fields.
Spans merged (const Spans& source, const Spans& result)
{
    auto list = toList (result);
    mergeSpans (toList (source), list);
    return toVector (list);
}

// Each span is printed as "[start, end] " with a trailing space, for failure messages only.
std::string describe (const Spans& spans)
{
    std::string text;
    for (const auto& span : spans)
        text += "[" + std::to_string (span.start) + ", " + std::to_string (span.end) + "] ";
    return text;
}
} // namespace

// Each row lists the result the spans are merged into before the source, the reverse of the
// argument order of merged.
TEST (SpanMerge, Cases)
{
    struct Case
    {
        const char* label;
        Spans result;
        Spans source;
        Spans expected;
    };
    // clang-format off
    const Case cases[] = {
        { "both empty", {}, {}, {} },
        { "into an empty result", {}, { { 0, 100 }, { 300, 400 } }, { { 0, 100 }, { 300, 400 } } },
        { "nothing to merge", { { 0, 100 } }, {}, { { 0, 100 } } },
        { "wholly before", { { 100, 200 } }, { { 0, 10 }, { 20, 30 } }, { { 0, 10 }, { 20, 30 }, { 100, 200 } } },
        { "wholly after", { { 0, 10 } }, { { 20, 30 } }, { { 0, 10 }, { 20, 30 } } },
        { "between two", { { 0, 10 }, { 50, 60 } }, { { 20, 30 } }, { { 0, 10 }, { 20, 30 }, { 50, 60 } } },
        { "end touches the start", { { 100, 200 } }, { { 50, 100 } }, { { 50, 200 } } },
        { "start touches the end", { { 100, 200 } }, { { 200, 250 } }, { { 100, 250 } } },
        { "reaches in from before", { { 100, 200 } }, { { 50, 150 } }, { { 50, 200 } } },
        { "inside", { { 100, 200 } }, { { 120, 150 } }, { { 100, 200 } } },
        { "equal", { { 100, 200 } }, { { 100, 200 } }, { { 100, 200 } } },
        { "covers exactly one", { { 100, 200 } }, { { 50, 250 } }, { { 50, 250 } } },
        { "covers several", { { 10, 20 }, { 30, 40 }, { 50, 60 } }, { { 5, 65 } }, { { 5, 65 } } },
        { "covers two, ends inside the third", { { 10, 20 }, { 30, 40 }, { 50, 60 } }, { { 5, 55 } },
          { { 5, 60 } } },
        { "covers two, ends before the third", { { 10, 20 }, { 30, 40 }, { 50, 60 } }, { { 5, 45 } },
          { { 5, 45 }, { 50, 60 } } },
        { "extends over the next span", { { 0, 10 }, { 20, 30 }, { 40, 50 } }, { { 5, 35 } },
          { { 0, 35 }, { 40, 50 } } },
        { "extends into the next span", { { 0, 10 }, { 20, 30 }, { 40, 50 } }, { { 5, 25 } },
          { { 0, 30 }, { 40, 50 } } },
        { "extension grows and takes in later source spans", { { 0, 10 }, { 20, 100 } },
          { { 5, 25 }, { 50, 60 }, { 90, 120 }, { 130, 140 } }, { { 0, 120 }, { 130, 140 } } },
        { "extension grows over later result spans too", { { 0, 10 }, { 20, 100 }, { 110, 200 } },
          { { 5, 25 }, { 90, 115 } }, { { 0, 200 } } },
        { "a span starting at the extended end stays separate", { { 0, 10 }, { 20, 30 } }, { { 5, 20 } },
          { { 0, 20 }, { 20, 30 } } },
        { "the combined example", { { 0, 100 } }, { { 50, 200 }, { 300, 400 } }, { { 0, 200 }, { 300, 400 } } },
        { "single positions", { { 5, 5 } }, { { 4, 4 }, { 5, 5 }, { 6, 6 } }, { { 4, 4 }, { 5, 5 }, { 6, 6 } } },
        { "largest positions", { { 0, 1 } }, { { largest - 1, largest } }, { { 0, 1 }, { largest - 1, largest } } },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (merged (c.source, c.result), c.expected)
            << c.label << ": got " << describe (merged (c.source, c.result));
}

namespace
{
// Sorted spans that share no position, within [0, range). With a stride above 1 every start and end is
// congruent to `offset`, so spans of lists with different offsets never share an end point.
Spans randomSpans (std::mt19937& random, unsigned long long range, unsigned long long stride, unsigned long long offset)
{
    // The first position is offset plus a whole number of strides, and every length and gap is a
    // whole number of strides, so each start and end stays congruent to offset. For example,
    // stride 3, offset 1, a first gap of 2 and a length of 1 give the span [4, 7].
    Spans spans;
    std::uniform_int_distribution<unsigned long long> gap (1, 6), length (0, 5);
    unsigned long long position = offset + stride * (gap (random) - 1);
    while (true)
    {
        const auto end = position + stride * length (random);
        // The first span that would reach range ends the list, so a list may be shorter than range
        // allows, or even empty.
        if (end >= range)
            break;
        spans.push_back ({ position, end });
        // A gap of at least one stride keeps spans of one list from sharing a position.
        position = end + stride * gap (random);
    }
    return spans;
}

// Spans that share a position become one: the union of what the lists cover, as a union of runs.
Spans unionOfSpansSharingPositions (Spans spans)
{
    // A span that starts on the previous end is joined to it: [0, 20] and [20, 30] become [0, 30].
    std::sort (spans.begin(), spans.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    Spans joined;
    for (const auto& span : spans)
    {
        if (!joined.empty() && span.start <= joined.back().end)
            joined.back().end = std::max (joined.back().end, span.end);
        else
            joined.push_back ({ span.start, span.end });
    }
    return joined;
}

void expectSortedWithoutOverlap (const Spans& spans)
{
    for (std::size_t i = 0; i < spans.size(); ++i)
    {
        EXPECT_LE (spans[i].start, spans[i].end) << describe (spans);
        if (i > 0)
        {
            // An equal end and start is allowed, because the merge can leave touching spans apart.
            EXPECT_LE (spans[i - 1].end, spans[i].start) << describe (spans); // at most one shared position
        }
    }
}

// Merges the lists one after the other into one result, as the combined warnings are built.
Spans mergeAll (const std::vector<Spans>& lists)
{
    std::list<MarkedArea> result;
    for (const auto& list : lists)
        mergeSpans (toList (list), result);
    return toVector (result);
}
} // namespace

// With end points that never coincide across lists, the merge is exactly the union.
TEST (SpanMerge, EqualsTheUnionOfRandomListsWithDistinctEndPoints)
{
    // A fixed seed makes every round repeat. Each round merges 2 to 4 lists.
    std::mt19937 random (20261213);
    for (int round = 0; round < 2000; ++round)
    {
        const int numLists = 2 + round % 3;
        std::vector<Spans> lists;
        Spans all;
        for (int list = 0; list < numLists; ++list)
        {
            // The stride equals the number of lists and the offset is the list's index. With 3
            // lists, list 1 only uses positions 1, 4, 7 and so on, so no two lists share an end
            // point.
            lists.push_back (randomSpans (random, 400, static_cast<unsigned long long> (numLists),
                                          static_cast<unsigned long long> (list)));
            all.insert (all.end(), lists.back().begin(), lists.back().end());
        }
        const auto result = mergeAll (lists);
        ASSERT_EQ (result, unionOfSpansSharingPositions (all)) << "round " << round << ": " << describe (result);
    }
}

// On a dense grid, spans of different lists share end points. The merge then covers the same positions
// and never overlaps, but a span starting exactly where an extended span now ends stays separate; joined
// up, the result is the union.
TEST (SpanMerge, CoversTheUnionOfRandomListsOnADenseGrid)
{
    std::mt19937 random (4711);
    int separateTouchingSpans = 0;
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<Spans> lists;
        Spans all;
        for (int list = 0; list < 2 + round % 3; ++list)
        {
            // Every list is drawn with stride 1 and offset 0, so end points of different lists
            // often coincide.
            lists.push_back (randomSpans (random, 120, 1, 0));
            all.insert (all.end(), lists.back().begin(), lists.back().end());
        }
        const auto result = mergeAll (lists);
        expectSortedWithoutOverlap (result);
        for (std::size_t i = 1; i < result.size(); ++i)
            separateTouchingSpans += result[i - 1].end == result[i].start ? 1 : 0;
        // Both sides are joined, because the result may keep touching spans apart where the
        // reference joins them.
        ASSERT_EQ (unionOfSpansSharingPositions (result), unionOfSpansSharingPositions (all))
            << "round " << round << ": " << describe (result);
    }
    // The test fails if no round produced touching spans, since the separate-span case would then
    // go untested.
    EXPECT_GT (separateTouchingSpans, 0) << "the grid should produce the separate-span case";
}

} // namespace marked_area_merge_test
