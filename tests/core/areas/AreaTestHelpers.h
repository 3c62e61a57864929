#pragma once

#include "areas/MarkedAreaList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

namespace kolu::test
{
constexpr auto largestPosition = std::numeric_limits<unsigned long long>::max();
constexpr int cursorAtEnd = -1;

/** Fills a span list and places its cursor on the span with the given number (cursorAtEnd for the list's end). */
inline void setAreas (MarkedAreaList& list, const std::vector<MarkedArea>& spans, int cursor)
{
    list.areas.assign (spans.begin(), spans.end());
    list.currentArea = cursor == cursorAtEnd ? list.areas.end() : std::next (list.areas.begin(), cursor);
}

inline int cursorNumber (const MarkedAreaList& list)
{
    if (list.currentArea == list.areas.end())
        return cursorAtEnd;
    return static_cast<int> (
        std::distance (list.areas.begin(), std::list<MarkedArea>::const_iterator (list.currentArea)));
}

/** The spans must equal the expected ones, and stay sorted and disjoint. */
inline void expectAreas (const MarkedAreaList& list, const std::vector<MarkedArea>& expected, int expectedCursor)
{
    const std::vector<MarkedArea> actual (list.areas.begin(), list.areas.end());
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].start, expected[i].start) << "span " << i;
        EXPECT_EQ (actual[i].end, expected[i].end) << "span " << i;
        EXPECT_EQ (actual[i].isAbove, expected[i].isAbove) << "span " << i;
    }
    EXPECT_EQ (cursorNumber (list), expectedCursor);
}
} // namespace kolu::test
