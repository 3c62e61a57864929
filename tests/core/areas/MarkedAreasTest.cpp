/*
 * Table-driven tests of MarkedAreas. Each case seeds the span list and cursor with setAreas, feeds
 * a series of over/not-over updates through UpdateMarkedAreas, and checks the resulting spans and
 * cursor with expectAreas. A second test hands possibly damaged span lists to replaceAreas and
 * then makes one more update to show the list still works. Both tests fix the interval at 960, so
 * a close at position p ends the open span at p - 1, and a not-over update inside a span cuts out
 * [p, p + 959].
 */
#include "areas/MarkedAreas.h"
#include "AreaTestHelpers.h"

namespace marked_areas_test
{

using namespace kolu;

using namespace kolu::test;

namespace
{
// Rows near this position check that neither p - 1 nor p + interval wraps. In "a rewrite near the
// top whose rest would wrap", the rest would start at top - 100 + 960, so only the front part
// survives.
constexpr unsigned long long top = largestPosition;

// One UpdateMarkedAreas call: whether the position counts as over, and the position itself.
struct Update
{
    bool isOver;
    unsigned long long position;
};
} // namespace

TEST (MarkedAreas, OpenExtendCloseMergeSplit)
{
    struct Case
    {
        const char* label;
        std::vector<MarkedArea> initial;
        // An index into initial or cursorAtEnd, in the form setAreas takes. expectedCursor uses
        // the same form.
        int initialCursor;
        std::vector<Update> updates;
        std::vector<MarkedArea> expected;
        int expectedCursor;
    };
    // clang-format off
    const Case cases[] = {
        { "not over on an empty list", {}, cursorAtEnd, { { false, 960 } }, {}, cursorAtEnd },
        { "over at 0", {}, cursorAtEnd, { { true, 0 } }, { { 0, 0 } }, 0 },
        { "a run closed",
          {}, cursorAtEnd, { { true, 960 }, { true, 1920 }, { true, 2880 }, { false, 3840 } }, { { 960, 3839 } },
          cursorAtEnd },
        { "a run still open",
          {}, cursorAtEnd, { { true, 960 }, { true, 1920 }, { true, 2880 } }, { { 960, 2880 } }, 0 },
        { "two runs",
          {}, cursorAtEnd, { { true, 960 }, { false, 1920 }, { true, 2880 } }, { { 960, 1919 }, { 2880, 2880 } }, 1 },
        { "a rewrite inside a span removes one interval",
          { { 960, 4800 } }, 0, { { false, 1920 } }, { { 960, 1919 }, { 2880, 4800 } }, 1 },
        { "a rewrite that merges two spans",
          { { 960, 1920 }, { 2880, 2880 } }, 0, { { true, 2880 } }, { { 960, 2880 } }, 0 },
        { "a rewrite in a gap before the first span",
          { { 4800, 5760 } }, 0, { { true, 960 } }, { { 960, 960 }, { 4800, 5760 } }, 0 },
        { "closed at 0 is removed, not wrapped", {}, cursorAtEnd, { { true, 0 }, { false, 0 } }, {}, cursorAtEnd },
        { "closed at 0 keeps what lies beyond one interval",
          { { 0, 4800 } }, 0, { { false, 0 } }, { { 960, 4800 } }, 0 },
        { "over at the largest position", {}, cursorAtEnd, { { true, top } }, { { top, top } }, 0 },
        { "closed at the largest position",
          {}, cursorAtEnd, { { true, top - 960 }, { false, top } }, { { top - 960, top - 1 } }, cursorAtEnd },
        { "a rewrite near the top whose rest would wrap",
          { { top - 1000, top } }, 0, { { false, top - 100 } }, { { top - 1000, top - 101 } }, cursorAtEnd },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MarkedAreas marked;
        // Example from "a run closed": over at 960, 1920 and 2880, then not over at 3840, gives
        // the single span [960, 3839] with the cursor at the end. While a run is still open, the
        // cursor stays on it.
        marked.updateIntervalSamples = 960;
        setAreas (marked, c.initial, c.initialCursor);
        for (const auto& update : c.updates)
            marked.UpdateMarkedAreas (update.isOver, update.position);
        expectAreas (marked, c.expected, c.expectedCursor);
    }
}

// Spans read back from a session may be damaged; the list must come out sorted and disjoint, with a cursor that
// points into it, so that later updates work on it.
TEST (MarkedAreas, ReplacedSpansAreSortedAndDisjoint)
{
    struct Case
    {
        const char* label;
        std::vector<MarkedArea> given;
        // Overlaps are trimmed, not merged. {50, 200} after {0, 100} becomes {101, 200}, and a
        // span wholly covered, such as {20, 30}, is dropped.
        std::vector<MarkedArea> expected;
        // This is the start of the span left under the cursor by UpdateMarkedAreas (true, 5000).
        // It is 5000 when that update opens a new span, and 10 in the row whose repaired span
        // already covers 5000.
        unsigned long long spanStartAfterAnUpdateAt5000 = 5000;
    };
    // clang-format off
    const Case cases[] = {
        { "already sound", { { 0, 10 }, { 960, 1919 } }, { { 0, 10 }, { 960, 1919 } } },
        { "unsorted", { { 960, 1919 }, { 0, 10 } }, { { 0, 10 }, { 960, 1919 } } },
        { "an inverted span is dropped", { { 0, 10 }, { 500, 20 } }, { { 0, 10 } } },
        { "an overlap keeps what lies after the earlier span", { { 0, 100 }, { 50, 200 } }, { { 0, 100 }, { 101, 200 } } },
        { "a span inside another is dropped", { { 0, 100 }, { 20, 30 }, { 40, 100 } }, { { 0, 100 } } },
        { "equal starts", { { 5, 9 }, { 5, 20 } }, { { 5, 9 }, { 10, 20 } } },
        { "up to the largest position", { { 10, top }, { top, top } }, { { 10, top } }, 10 },
        { "nothing", {}, {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        MarkedAreas marked;
        marked.updateIntervalSamples = 960;
        // A stale span and cursor are set first. The "nothing" row then shows that replaceAreas
        // discards them rather than adding to them.
        setAreas (marked, { { 1, 2 } }, 0);
        marked.replaceAreas (std::list<MarkedArea> (c.given.begin(), c.given.end()));
        // In every row the cursor comes out at the end of the replaced list.
        expectAreas (marked, c.expected, cursorAtEnd);

        // This update depends on the cursor left by replaceAreas, so a broken cursor or an
        // unsorted list shows up here.
        marked.UpdateMarkedAreas (true, 5000); // the list keeps working
        EXPECT_EQ (marked.currentArea->start, c.spanStartAfterAnUpdateAt5000);
    }
}

} // namespace marked_areas_test
