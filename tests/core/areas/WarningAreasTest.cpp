/*
 * Table-driven tests of WarningAreas::UpdateWarnings, which keeps a list of spans marked above or
 * below plus a cursor into that list. Each case sets the thresholds and update interval, seeds
 * spans and cursor with setAreas, feeds value/position pairs and compares the list and cursor with
 * expectAreas. The rows cover several behaviours. These are opening, extending and closing a span,
 * merging with the next span, splitting on a value of the other kind, and opening a span in a gap.
 * Further rows use positions at 0 and at largestPosition, where p - 1 or p + interval would wrap.
 * A last test feeds random values with forward steps and backward jumps, and checks after every
 * call that the spans stay ordered and disjoint.
 */
#include "areas/WarningAreas.h"
#include "AreaTestHelpers.h"

#include <cmath>
#include <limits>

namespace warning_areas_test
{

using namespace kolu;

using namespace kolu::test;

namespace
{
// -inf as minValue, or inf as maxValue, means no value can fall below or rise above that
// threshold, so only one kind of span can ever open.
constexpr auto inf = std::numeric_limits<float>::infinity();
// NaN compares false against both thresholds. The row using it expects the list and cursor left
// untouched, at any position.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr unsigned long long top = largestPosition;
// These fill the third field of MarkedArea (isAbove): true marks a span over maxValue, false a
// span under minValue.
constexpr bool above = true;
constexpr bool below = false;

// One UpdateWarnings call: the measured value and the position it belongs to.
struct Update
{
    float value;
    unsigned long long position;
};
} // namespace

// Interval 960 unless a row says otherwise; "above" spans are over maxValue, "below" spans under minValue.
TEST (WarningAreas, OpenExtendCloseMergeSplit)
{
    struct Case
    {
        const char* label;
        float maxValue;
        float minValue;
        // This is copied into updateIntervalSamples. One row sets it negative, and a span at 960
        // then does not reach 1920, exactly as with an interval of 0.
        int interval;
        std::vector<MarkedArea> initial;
        int initialCursor;
        std::vector<Update> updates;
        std::vector<MarkedArea> expected;
        int expectedCursor;
    };
    // clang-format off
    const Case cases[] = {
        { "an above run closed by an inside value",
          -1, -inf, 960, {}, cursorAtEnd, { { -0.5f, 960 }, { -0.5f, 1920 }, { -0.5f, 2880 }, { -2, 3840 } },
          { { 960, 3839, above } }, cursorAtEnd },
        { "an inside value between two above values",
          -1, -inf, 960, {}, cursorAtEnd, { { -0.5f, 960 }, { -2, 1920 }, { -0.5f, 2880 } },
          { { 960, 1919, above }, { 2880, 2880, above } }, 1 },
        { "above then below",
          -1, -10, 960, {}, cursorAtEnd, { { -0.5f, 960 }, { -0.5f, 1920 }, { -0.5f, 2880 }, { -12, 3840 } },
          { { 960, 3839, above }, { 3840, 3840, below } }, 1 },
        { "a below run closed",
          inf, -10, 960, {}, cursorAtEnd, { { -11, 960 }, { -12, 1920 }, { -5, 2880 } }, { { 960, 2879, below } },
          cursorAtEnd },
        { "inside value inside an old span removes one interval",
          -1, -inf, 960, { { 960, 4800, above } }, 0, { { -2, 1920 } },
          { { 960, 1919, above }, { 2880, 4800, above } }, 1 },
        { "inside value at the last interval of an old span",
          -1, -inf, 960, { { 960, 4800, above } }, 0, { { -2, 4800 } }, { { 960, 4799, above } }, cursorAtEnd },
        { "inside value at position 0 on an empty list",
          -1, -inf, 960, {}, cursorAtEnd, { { -2, 0 } }, {}, cursorAtEnd },
        { "not a number changes nothing",
          -1, -10, 960, { { 960, 1920, above } }, 0, { { notANumber, 1920 }, { notANumber, 0 }, { notANumber, 5000 } },
          { { 960, 1920, above } }, 0 },
        { "next span merges only when it starts at or before the position",
          -1, -inf, 960, { { 960, 960, above }, { 2880, 2880, above } }, 1, { { -0.5f, 1920 } },
          { { 960, 1920, above }, { 2880, 2880, above } }, 0 },
        { "merge with the cursor on the first span",
          -1, -inf, 960, { { 960, 1920, above }, { 2880, 2880, above } }, 0, { { -0.5f, 2880 } },
          { { 960, 2880, above } }, 0 },
        { "merge with the cursor at the end",
          -1, -inf, 960, { { 960, 1920, above }, { 2880, 2880, above } }, cursorAtEnd, { { -0.5f, 2880 } },
          { { 960, 2880, above } }, 0 },
        { "no merge with the cursor on the second span",
          -1, -inf, 960, { { 960, 1920, above }, { 2880, 2880, above } }, 1, { { -0.5f, 2880 } },
          { { 960, 1920, above }, { 2880, 2880, above } }, 1 },
        { "a merge keeps the further end",
          -1, -inf, 960, { { 0, 0, above }, { 5, 5, above } }, 0, { { -0.5f, 100 } }, { { 0, 100, above } }, 0 },
        { "above reaching into a below span moves it on",
          -1, -10, 960, { { 960, 1920, above }, { 2880, 3840, below } }, 0, { { -0.5f, 2880 } },
          { { 960, 2880, above }, { 2881, 3840, below } }, 0 },
        { "below in the middle of an above span splits it",
          -1, -10, 960, { { 960, 4800, above } }, 0, { { -12, 2880 } },
          { { 960, 2879, above }, { 2880, 2880, below }, { 3840, 4800, above } }, 1 },
        { "below where a below span begins",
          -1, -10, 960, { { 960, 1920, above }, { 2880, 3840, below } }, 0, { { -12, 2880 } },
          { { 960, 2879, above }, { 2880, 3840, below } }, 1 },
        { "below at the start of an above span replaces it",
          -1, -10, 960, { { 960, 960, above } }, 0, { { -12, 960 } }, { { 960, 960, below } }, 0 },
        { "a new span in a gap before the first",
          -1, -inf, 960, { { 9600, 9600, above } }, 0, { { -0.5f, 960 } },
          { { 960, 960, above }, { 9600, 9600, above } }, 0 },
        { "a new span in a gap between cursor and predecessor",
          -1, -inf, 960, { { 960, 960, above }, { 9600, 9600, above } }, 1, { { -0.5f, 4800 } },
          { { 960, 960, above }, { 4800, 4800, above }, { 9600, 9600, above } }, 1 },
        { "a gap found by scanning",
          -1, -inf, 960, { { 960, 960, above }, { 5760, 5760, above }, { 9600, 9600, above } }, 0, { { -0.5f, 7680 } },
          { { 960, 960, above }, { 5760, 5760, above }, { 7680, 7680, above }, { 9600, 9600, above } }, 2 },
        { "minimum above maximum opens both kinds in a gap",
          -5, -3, 960, {}, cursorAtEnd, { { -4, 960 } }, { { 960, 960, below }, { 960, 960, above } }, 0 },
        { "a negative interval counts as zero",
          -1, -inf, -960, {}, cursorAtEnd, { { -0.5f, 960 }, { -0.5f, 1920 } },
          { { 960, 960, above }, { 1920, 1920, above } }, 1 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WarningAreas warnings;
        warnings.maxValue = c.maxValue;
        warnings.minValue = c.minValue;
        warnings.updateIntervalSamples = c.interval;
        setAreas (warnings, c.initial, c.initialCursor);
        for (const auto& update : c.updates)
            warnings.UpdateWarnings (update.value, update.position);
        // The cursor is compared as well as the spans, because later updates start their search
        // from it.
        expectAreas (warnings, c.expected, c.expectedCursor);
    }
}

// An unsigned position at 0 must never be closed to "0 - 1", and one near the largest position must never wrap
// around to a small one.
TEST (WarningAreas, FirstAndLargestPositions)
{
    struct Case
    {
        const char* label;
        int interval;
        std::vector<MarkedArea> initial;
        int initialCursor;
        std::vector<Update> updates;
        std::vector<MarkedArea> expected;
        int expectedCursor;
    };
    // clang-format off
    const Case cases[] = {
        { "above at 0", 960, {}, cursorAtEnd, { { -0.5f, 0 } }, { { 0, 0, above } }, 0 },
        { "closed at 0 is removed, not wrapped", 960, {}, cursorAtEnd, { { -0.5f, 0 }, { -2, 0 } }, {}, cursorAtEnd },
        { "closed at 0 with more after it",
          960, {}, cursorAtEnd, { { -0.5f, 0 }, { -0.5f, 960 }, { -2, 0 } }, { { 960, 960, above } }, 0 },
        { "switched to below at 0", 960, {}, cursorAtEnd, { { -0.5f, 0 }, { -12, 0 } }, { { 0, 0, below } }, 0 },
        { "above at the largest position", 960, {}, cursorAtEnd, { { -0.5f, top } }, { { top, top, above } }, 0 },
        { "extended up to the largest position",
          960, {}, cursorAtEnd, { { -0.5f, top - 960 }, { -0.5f, top } }, { { top - 960, top, above } }, 0 },
        { "closed at the largest position",
          960, {}, cursorAtEnd, { { -0.5f, top - 960 }, { -2, top } }, { { top - 960, top - 1, above } },
          cursorAtEnd },
        { "a span at the largest position closed there",
          960, {}, cursorAtEnd, { { -0.5f, top }, { -2, top } }, {}, cursorAtEnd },
        { "the rest of a cut span would start beyond the largest position",
          960, { { top - 1000, top - 1, above } }, 0, { { -2, top - 500 } }, { { top - 1000, top - 501, above } },
          cursorAtEnd },
        { "a below span at the largest position gives way to above",
          2000, { { top - 3000, top - 1000, above }, { top, top, below } }, 0, { { -0.5f, top } },
          { { top - 3000, top, above } }, 0 },
        { "the reach of the cursor span near the top does not wrap",
          960, { { top - 10, top - 10, above } }, 0, { { -0.5f, top - 5 } }, { { top - 10, top - 5, above } }, 0 },
        { "the reach of the last span near the top does not wrap",
          960, { { 0, 0, above }, { top - 10, top - 10, above } }, 0, { { -0.5f, top - 5 } },
          { { 0, 0, above }, { top - 10, top - 5, above } }, 1 },
        { "below at the largest position cuts an above span",
          960, { { top - 960, top, above } }, 0, { { -12, top } },
          { { top - 960, top - 1, above }, { top, top, below } }, 1 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WarningAreas warnings;
        // With these fixed thresholds, -0.5 is above, -2 is inside and -12 is below in every row.
        warnings.maxValue = -1;
        warnings.minValue = -10;
        warnings.updateIntervalSamples = c.interval;
        setAreas (warnings, c.initial, c.initialCursor);
        for (const auto& update : c.updates)
            warnings.UpdateWarnings (update.value, update.position);
        expectAreas (warnings, c.expected, c.expectedCursor);
    }
}

// Random measurements going forwards and jumping back (the host transport, a re-measured region): whatever the
// order, the list stays sorted and disjoint.
TEST (WarningAreas, StaysSortedAndDisjointUnderJumps)
{
    struct Case
    {
        const char* label;
        int interval;
        bool alignedSteps; // false: steps of 1 to 2 intervals, so spans meet at odd places
    };
    // clang-format off
    const Case cases[] = {
        { "steps of one interval", 960, true },
        { "uneven steps", 960, false },
        { "zero interval, uneven steps", 0, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WarningAreas warnings;
        warnings.maxValue = -1;
        warnings.minValue = -10;
        warnings.updateIntervalSamples = c.interval;

        // The generator is a fixed-seed linear congruential step, so every run feeds the same
        // sequence. Only the upper bits of the state are returned.
        unsigned long long state = 99;
        auto nextRandom = [&state] { return (state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
        unsigned long long position = 960;
        for (int step = 0; step < 20000; ++step)
        {
            const auto r = nextRandom();
            // About one step in fifty jumps to a multiple of 960 between 960 and 192000. The jump
            // often lands behind the current position, inside spans already recorded.
            if (r % 50 == 0)
                position = 960 * (1 + (r / 50) % 200); // transport jump
            // With thresholds -1 and -10, these three values give above, inside and below.
            const float values[] = { -0.5f, -5, -12 };
            warnings.UpdateWarnings (values[(r >> 8) % 3], position);
            // Uneven steps of 1 to 1920 samples make spans start and end off the 960 grid.
            // Together with the zero-interval row, this exercises reaches of zero length.
            position += c.alignedSteps ? 960 : 1 + nextRandom() % 1920;

            unsigned long long previousEnd = 0;
            bool first = true;
            for (const auto& span : warnings.areas)
            {
                // Each span must satisfy start <= end, and must start strictly after the previous
                // span's end. ASSERT stops at the first step that breaks this, so the message
                // names that step.
                ASSERT_LE (span.start, span.end) << "step " << step;
                if (!first)
                {
                    ASSERT_GT (span.start, previousEnd) << "step " << step;
                }
                previousEnd = span.end;
                first = false;
            }
        }
    }
}

} // namespace warning_areas_test
