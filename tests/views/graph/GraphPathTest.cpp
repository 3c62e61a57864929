/*
 * Checks GraphPath, which turns a bound HistoryVector into a screen line, a filled area and a
 * decimated vector of height fractions. The tests build a Series: a history with a 100 ms update
 * rate at 48 kHz and an index offset of 1, filled over an index range, plus a
 * ScalingValueConverter that the path shares. makePath binds the history with ensureReferenceSet
 * before any build. getPathLine and getPathFilled then take the window's end in ms, the live
 * value, the ms per pixel and the size in pixels. Most cases use a window ending at 10000 ms over
 * 400 px at 25 ms/px, so a time t lies at x = 400 - (10000 - t) / 25.
 */
#include "graph/GraphPath.h"
#include "support/PathElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace kolu::graph_path_test
{
namespace
{
using test::countSubPaths;
using test::elementsOf;
using test::PathElement;

// Plus infinity is the default empty slot of a Series, so writing it there leaves a hole rather
// than a value.
constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// A history as the meter keeps one: index i holds the value of the interval ending at (i + 1) * 100 ms.
struct Series
{
    // blockSize and emptyValue go to the HistoryVector; a slot holding emptyValue is what the path
    // treats as unwritten.
    explicit Series (int blockSize = 100, float emptyValue = infinity) : history (blockSize, emptyValue)
    {
        history.updateRateMs = 100;
        history.sampleRate = 48000.0f;
        // With this offset, filling indices 0 to 99 puts the newest value at 10000 ms, exactly the
        // right edge of most windows below.
        history.indexOffset = 1;
    }

    void fill (int from, int to, float value)
    {
        // to is exclusive; the index is widened to the unsigned 64-bit type writeValue is called
        // with.
        for (int i = from; i < to; ++i)
            history.writeValue (static_cast<unsigned long long> (i), value);
    }

    GraphPath makePath()
    {
        // The path holds the same converter the Series owns, and the history is bound by address,
        // so the Series must outlive the path.
        GraphPath graph (converter);
        graph.ensureReferenceSet (&history);
        return graph;
    }

    // Vertical scaling 20 and 25 ms per pixel; with a scaling of 20, -20 dB maps to a height
    // fraction of 0.1.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (20.0f, 25.0f);
    HistoryVector history;
};

// -20 dB lies at 0.9 of the height with a vertical scaling of 20.
constexpr float yOfMinus20 = 0.9f * 400.0f;

// A fresh path's preview size is 0 by 0, and building with that size leaves the preview empty,
// while building with the main path's default size does not.
TEST (GraphPath, StartsWithNoPreviewSizeAndBuildsNothingThere)
{
    Series series;
    series.fill (0, 100, -20.0f);
    auto graph = series.makePath();
    EXPECT_EQ (graph.previewWidth, 0u);
    EXPECT_EQ (graph.previewHeight, 0u);

    graph.getPathLine (graph.previewPath, 10000, -20.0f, 25.0f, graph.previewWidth, graph.previewHeight);
    EXPECT_TRUE (graph.previewPath.isEmpty());
    graph.getPathLine (graph.path, 10000, -20.0f, 25.0f, graph.width, graph.height);
    EXPECT_FALSE (graph.path.isEmpty());
}

TEST (GraphPath, WindowWithoutValuesGivesAnEmptyPath)
{
    struct Case
    {
        int valuesUpTo;
        std::int64_t endMs;
        const char* label;
    };
    // At 10 ms/px over 400 px each window spans 4000 ms. The second case looks at 96000 to 100000
    // ms while its values end at 1000 ms, and the third window ends at 0, before every value.
    const Case cases[] = {
        { 0, 10000, "nothing written" },
        { 10, 100000, "values long before the window" },
        { 100, 0, "window ending at 0" },
    };
    for (const auto& c : cases)
    {
        Series series;
        series.fill (0, c.valuesUpTo, -20.0f);
        auto graph = series.makePath();
        juce::Path line, area;
        graph.getPathLine (line, c.endMs, -20.0f, 10.0f, 400, 400);
        graph.getPathFilled (area, c.endMs, -20.0f, 10.0f, 400, 400);
        EXPECT_TRUE (line.isEmpty()) << c.label;
        EXPECT_TRUE (area.isEmpty()) << c.label;
    }

    // Built without ensureReferenceSet, so no history is bound.
    GraphPath unbound (std::make_shared<ScalingValueConverter> (20.0f, 25.0f));
    juce::Path line;
    unbound.getPathLine (line, 10000, -20.0f, 25.0f, 400, 400);
    EXPECT_TRUE (line.isEmpty()) << "no history bound";
}

TEST (GraphPath, AHoleBreaksTheLineAndClosesTheAreasDownToTheBaseline)
{
    struct Case
    {
        int blockSize;
        int holeFrom, holeTo;
        const char* label;
    };
    // Values over 0..99 with a hole: empty slots inside a stored block, or whole blocks never stored.
    const Case cases[] = { { 100, 40, 60, "empty slots" }, { 10, 30, 70, "missing blocks" } };
    for (const auto& c : cases)
    {
        // With a block size of 10, the hole from 30 to 70 leaves blocks 3 to 6 unwritten; with a
        // block size of 100, one block holds the empty value in slots 40 to 59.
        Series series (c.blockSize);
        series.fill (0, c.holeFrom, -20.0f);
        series.fill (c.holeTo, 100, -20.0f);
        auto graph = series.makePath();
        // The live value would add a segment up to the write position; with it off, only stored
        // values make up the sub-paths that are counted.
        graph.drawLiveValue = false;

        juce::Path line, area;
        graph.getPathLine (line, 10000, -20.0f, 25.0f, 400, 400);
        graph.getPathFilled (area, 10000, -20.0f, 25.0f, 400, 400);
        // One sub-path runs over indices 0 to holeFrom - 1, the other over holeTo to 99.
        EXPECT_EQ (countSubPaths (line), 2) << c.label;
        EXPECT_EQ (countSubPaths (area), 2) << c.label;

        // Line: every point at -20 dB; the first sub-path ends before the hole, the second starts after it.
        const auto lineElements = elementsOf (line);
        for (const auto& e : lineElements)
            EXPECT_FLOAT_EQ (e.y, yOfMinus20) << c.label << " " << e;
        const auto secondStart = std::find_if (lineElements.begin() + 1, lineElements.end(),
                                               [] (const PathElement& e) { return e.kind == PathElement::start; });
        ASSERT_NE (secondStart, lineElements.end());
        // Index holeFrom - 1 ends at holeFrom * 100 ms. For holeFrom 40 that is 4000 ms, so the
        // break comes at or left of x = 400 - 6000 / 25 = 160. For holeTo 60 the restart comes at
        // or right of x = 240.
        EXPECT_LE ((secondStart - 1)->x, 400.0f - (10000.0f - 100.0f * static_cast<float> (c.holeFrom)) / 25.0f)
            << c.label;
        EXPECT_GE (secondStart->x, 400.0f - (10000.0f - 100.0f * static_cast<float> (c.holeTo)) / 25.0f) << c.label;

        // Areas: each starts and ends on the baseline and is closed.
        const auto areaElements = elementsOf (area);
        // Each area start must lie on the bottom edge at y = 400, and the point before each close
        // must return there, so both areas are shut along the baseline.
        int closes = 0;
        for (std::size_t k = 0; k < areaElements.size(); ++k)
        {
            const auto& e = areaElements[k];
            if (e.kind == PathElement::start)
            {
                EXPECT_FLOAT_EQ (e.y, 400.0f) << c.label;
            }
            if (e.kind == PathElement::close)
            {
                ++closes;
                EXPECT_FLOAT_EQ (areaElements[k - 1].y, 400.0f) << c.label;
            }
        }
        EXPECT_EQ (closes, 2) << c.label;
    }
}

TEST (GraphPath, InvertedSeriesHangFromTheTopWhateverTheSign)
{
    // Gain reduction of 3 dB, stored as -3 or +3, lies 3 dB below the top edge.
    const auto expectedY = (1.0f - std::pow (10.0f, -3.0f / 20.0f)) * 400.0f;
    // The sign must not matter. Both -3 and +3 should place the line at (1 - 10^(-3/20)) * 400,
    // about 116.8 px below the top.
    for (const auto value : { -3.0f, 3.0f })
    {
        Series series;
        series.fill (0, 100, value);
        auto graph = series.makePath();
        graph.isInverted = true;
        graph.drawLiveValue = false;

        juce::Path line, area;
        graph.getPathLine (line, 10000, value, 25.0f, 400, 400);
        graph.getPathFilled (area, 10000, value, 25.0f, 400, 400);
        for (const auto& e : elementsOf (line))
            EXPECT_NEAR (e.y, expectedY, 1.0e-3f) << value << " " << e;

        const auto areaElements = elementsOf (area);
        ASSERT_FALSE (areaElements.empty());
        // An inverted area starts at y = 0 and drops to the value, so its second element is the
        // first plotted point.
        EXPECT_FLOAT_EQ (areaElements.front().y, 0.0f) << "the area starts on the top edge";
        EXPECT_NEAR (areaElements[1].y, expectedY, 1.0e-3f) << value;
    }
}

TEST (GraphPath, NonFiniteValuesThatAreNotEmptyDrawAtTheBottomOrWhenInvertedAtTheTop)
{
    struct Case
    {
        float value;
        bool inverted;
        float y;
    };
    // All these values are written as real values. Non-inverted, they sit on the bottom edge;
    // inverted, they sit on the top edge. Minus infinity is tried only non-inverted.
    const Case cases[] = { { infinity, false, 400.0f },
                           { nan, false, 400.0f },
                           { -infinity, false, 400.0f },
                           { infinity, true, 0.0f },
                           { nan, true, 0.0f } };
    for (const auto& c : cases)
    {
        // Here the empty slot is -1000, so plus infinity is a real value.
        Series series (100, -1000.0f);
        series.fill (0, 100, c.value);
        auto graph = series.makePath();
        graph.isInverted = c.inverted;
        graph.drawLiveValue = false;

        juce::Path line;
        graph.getPathLine (line, 10000, 0.0f, 25.0f, 400, 400);
        const auto elements = elementsOf (line);
        ASSERT_FALSE (elements.empty()) << c.value;
        for (const auto& e : elements)
            EXPECT_FLOAT_EQ (e.y, c.y) << c.value << (c.inverted ? " inverted " : " ") << e;
    }
}

TEST (GraphPath, TheLineMeetsTheLiveValueAtTheWritePosition)
{
    // Values up to 5000 ms; the meter writes at 7000 ms; the window ends at 10000 ms, 400 px at 25 ms/px, so
    // the newest value lies at x = 200 and the write position at x = 280.
    Series series;
    series.fill (0, 50, -20.0f);
    auto graph = series.makePath();
    // currentPositionMs is the write position. With drawLiveValue left on, the line gets a final
    // point there at the live value; 0 dB maps to fraction 1, so y = 0.
    graph.currentPositionMs = 7000;

    juce::Path line;
    graph.getPathLine (line, 10000, 0.0f, 25.0f, 400, 400);
    auto elements = elementsOf (line);
    ASSERT_GE (elements.size(), 2u);
    EXPECT_FLOAT_EQ (elements.back().x, 280.0f);
    EXPECT_FLOAT_EQ (elements.back().y, 0.0f) << "0 dB live value at the top";
    EXPECT_FLOAT_EQ (elements[elements.size() - 2].x, 200.0f);

    // With the live value off, the same window ends at the newest stored value, x = 200.
    graph.drawLiveValue = false;
    graph.getPathLine (line, 10000, 0.0f, 25.0f, 400, 400);
    elements = elementsOf (line);
    EXPECT_FLOAT_EQ (elements.back().x, 200.0f) << "not running: the line ends at the newest value";
}

TEST (GraphPath, ANewestValueInTheLastHundredthRunsToTheRightEdge)
{
    // Newest value at 10000 ms, the window ends at 10050 ms: x = 398, inside the last hundredth of 400 px.
    struct Case
    {
        std::uint64_t writePosition;
        bool running;
        float edgeY;
        const char* label;
    };
    // The newest value ends at 10000 ms. Write positions 40 and 49 ms later still count as live,
    // so the edge point takes the 0 dB live value at y = 0. At 60 ms later, or when not running,
    // it takes the newest -20 dB value at y = 360.
    const Case cases[] = {
        { 10040, true, 0.0f, "written 40 ms ago: at the live value" },
        { 10049, true, 0.0f, "49 ms: still live" },
        { 10060, true, yOfMinus20, "60 ms: at the newest value" },
        { 10040, false, yOfMinus20, "not running: at the newest value" },
    };
    for (const auto& c : cases)
    {
        Series series;
        series.fill (0, 100, -20.0f);
        auto graph = series.makePath();
        graph.currentPositionMs = c.writePosition;
        graph.drawLiveValue = c.running;

        juce::Path line;
        graph.getPathLine (line, 10050, 0.0f, 25.0f, 400, 400);
        const auto elements = elementsOf (line);
        ASSERT_GE (elements.size(), 2u) << c.label;
        // In every case the newest stored value stays at x = 398 and one more point extends the
        // line to the right edge.
        EXPECT_FLOAT_EQ (elements[elements.size() - 2].x, 398.0f) << c.label;
        EXPECT_FLOAT_EQ (elements.back().x, 400.0f) << c.label;
        EXPECT_FLOAT_EQ (elements.back().y, c.edgeY) << c.label;
    }
}

TEST (GraphPath, BuildsNothingFromUnsetRatesOrInsaneScalings)
{
    struct Case
    {
        int updateRateMs;
        float sampleRate;
        float verticalScaling;
        float msPerPixel;
        const char* label;
    };
    // Each case spoils one input while the rest stay usable. 20 ms values at 40 Hz are 0.8 samples
    // per value. 1e12 ms per pixel and a vertical scaling of 1e12 are finite but out of range.
    const Case cases[] = {
        { 0, 48000.0f, 20.0f, 25.0f, "update rate unset" },
        { 100, 0.0f, 20.0f, 25.0f, "sample rate unset" },
        { 20, 40.0f, 20.0f, 25.0f, "below one sample per value" },
        { -100, 48000.0f, 20.0f, 25.0f, "negative update rate" },
        { 100, nan, 20.0f, 25.0f, "sample rate NaN" },
        { 100, 48000.0f, 20.0f, 0.0f, "0 ms per pixel" },
        { 100, 48000.0f, 20.0f, nan, "NaN ms per pixel" },
        { 100, 48000.0f, 20.0f, -25.0f, "negative ms per pixel" },
        { 100, 48000.0f, 20.0f, 1.0e12f, "1e12 ms per pixel" },
        { 100, 48000.0f, 0.0f, 25.0f, "vertical scaling 0" },
        { 100, 48000.0f, nan, 25.0f, "vertical scaling NaN" },
        { 100, 48000.0f, -20.0f, 25.0f, "vertical scaling negative" },
        { 100, 48000.0f, 1.0e12f, 25.0f, "vertical scaling 1e12" },
    };
    for (const auto& c : cases)
    {
        Series series;
        series.fill (0, 100, -20.0f);
        // The rates are changed after filling, so the stored values are the same as in the usable
        // setup.
        series.history.updateRateMs = c.updateRateMs;
        series.history.sampleRate = c.sampleRate;
        series.converter->verticalScaling = c.verticalScaling;
        auto graph = series.makePath();

        juce::Path line, area;
        graph.getPathLine (line, 10000, -20.0f, c.msPerPixel, 400, 400);
        graph.getPathFilled (area, 10000, -20.0f, c.msPerPixel, 400, 400);
        EXPECT_TRUE (line.isEmpty()) << c.label;
        EXPECT_TRUE (area.isEmpty()) << c.label;
        // The vector is required to be empty only where the ms per pixel itself is unusable; every
        // case that keeps 25 ms/px passes this line whatever the vector holds.
        EXPECT_TRUE (graph.getOptimizedVector (c.msPerPixel, 2.5f, 0, 10000).empty() || c.msPerPixel == 25.0f)
            << c.label;
    }
}

TEST (GraphPath, DecimationKeepsThePeakOfEveryWindow)
{
    // 10,000 values, one per millisecond, with a spike in every decimation window at a varying place.
    struct Case
    {
        float msPerPixel;
        std::uint64_t width;
        const char* label;
    };
    const Case cases[] = { { 1.0f, 400, "1 ms/px, 400 px: the newest 400 values" },
                           { 25.0f, 400, "25 ms/px, 400 px: the whole history" } };
    for (const auto& c : cases)
    {
        // A block size of 1000 and a 1 ms update rate give index i the interval ending at i + 1
        // ms, so 10,000 values cover 0 to 10000 ms.
        Series series (1000);
        series.history.updateRateMs = 1;
        // Values run from -40 to -34 dB with i % 7, so the maximum sits at a different place in
        // each window and a pick of the first or last value would miss it.
        for (int i = 0; i < 10000; ++i)
            series.history.writeValue (static_cast<unsigned long long> (i), -40.0f + static_cast<float> (i % 7));
        auto graph = series.makePath();

        const std::uint64_t endMs = 10000;
        // At 1 ms/px over 400 px the window starts at 9600 ms; at 25 ms/px it covers 10000 ms and
        // starts at 0.
        const auto startMs = endMs - static_cast<std::uint64_t> (static_cast<float> (c.width) * c.msPerPixel);
        const auto points = graph.getOptimizedVector (c.msPerPixel, 2.5f, startMs, endMs);
        // The window length in values is the ms per pixel times 2.5, cut to an integer: 2 at 1
        // ms/px, 62 at 25 ms/px.
        const auto step = std::max<std::int64_t> (1, static_cast<std::int64_t> (c.msPerPixel * 2.5f));

        ASSERT_FALSE (points.empty()) << c.label;
        EXPECT_LE (points.size(), static_cast<std::size_t> (c.width)) << c.label;
        // Each point after the first is the peak of the window (k * step, (k + 1) * step] it closes.
        for (std::size_t p = 1; p < points.size(); ++p)
        {
            // Under the offset of 1, a point at timeMs belongs to index timeMs - 1.
            const auto index = static_cast<std::int64_t> (points[p].timeMs) - 1;
            // Rounds the index up to a multiple of step. With step 2, index 9601 gives a window
            // end of 9602, so the window is 9601 to 9602.
            const auto windowEnd = (index / step + (index % step == 0 ? 0 : 1)) * step;
            float peak = -1000.0f;
            // The window is clamped at 9999, the last written index, for a window that runs past
            // the data.
            for (auto i = windowEnd - step + 1; i <= std::min<std::int64_t> (windowEnd, 9999); ++i)
                peak = std::max (peak, series.history.readValue (static_cast<unsigned long long> (i)));
            // Fractions are measured from the top: 1 minus the converter's height fraction of the
            // peak.
            EXPECT_FLOAT_EQ (points[p].fraction, 1.0f - series.converter->GetFloatFromLufs (peak))
                << c.label << ", point " << p;
        }
    }
}

TEST (GraphPath, ANotANumberNeverHidesTheWindowsPeak)
{
    // The window of indices 1 to 10 (a step of ten values): NaN first, the peak of -10 dB later.
    Series series;
    series.history.writeValue (0, -30.0f);
    series.history.writeValue (1, nan);
    for (unsigned long long i = 2; i <= 10; ++i)
        series.history.writeValue (i, i == 6 ? -10.0f : -30.0f);
    auto graph = series.makePath();

    // 400 ms/px times 2.5 gives 1000 ms windows, ten 100 ms values each; the range up to 1100 ms
    // covers indices 0 to 10.
    const auto points = graph.getOptimizedVector (400.0f, 2.5f, 0, 1100);
    ASSERT_FALSE (points.empty());
    const auto peakFraction = 1.0f - series.converter->GetFloatFromLufs (-10.0f);
    // The -10 dB peak must appear, so the NaN at index 1 did not keep the rest of its window from
    // being compared.
    EXPECT_TRUE (std::any_of (points.begin(), points.end(),
                              [&] (const GraphHistoryValue& p) { return p.fraction == peakFraction; }));
}

TEST (GraphPath, PositionsBeyondTwentyFiveDaysStillDraw)
{
    // 30 days in milliseconds does not fit an int.
    constexpr std::uint64_t thirtyDaysMs = 30ull * 24 * 3600 * 1000;
    Series series (1000);
    // Thirty days is 2,592,000,000 ms, above the int maximum of 2,147,483,647. The newest index,
    // 25,919,999, ends exactly there, and the index itself still fits an int.
    const auto newest = static_cast<int> (thirtyDaysMs / 100) - 1;
    series.fill (newest - 200, newest + 1, -20.0f);
    auto graph = series.makePath();
    graph.currentPositionMs = thirtyDaysMs;

    juce::Path line;
    graph.getPathLine (line, static_cast<std::int64_t> (thirtyDaysMs), 0.0f, 25.0f, 400, 400);
    const auto elements = elementsOf (line);
    ASSERT_FALSE (elements.empty());
    // The line ends at the right edge, as it does for small positions.
    EXPECT_FLOAT_EQ (elements.back().x, 400.0f);
}

TEST (GraphPath, PlacesValuesByTheirIndexOffset)
{
    struct Case
    {
        int indexOffset;
        std::int64_t index;
        std::uint64_t timeMs;
    };
    // An offset of -1 at index 0 lies at 0, not wrapped round to the end of time; offsets beyond 1 count as 0.
    const Case cases[] = { { 1, 0, 100 }, { 1, 9, 1000 }, { 0, 9, 900 }, { -1, 0, 0 }, { -1, 9, 800 }, { 5, 9, 900 } };
    // Traced from the cases: timeMs = (index + offset) * 100, with the sum floored at 0 and
    // offsets above 1 used as 0. Offset -1 at index 9 gives 800; offset 5 at index 9 gives 900.
    for (const auto& c : cases)
    {
        Series series;
        series.fill (0, 10, -20.0f);
        series.history.indexOffset = c.indexOffset;
        const auto graph = series.makePath();
        EXPECT_EQ (graph.getGraphHistoryValue (c.index).timeMs, c.timeMs) << c.indexOffset << ", " << c.index;
    }
}

TEST (GraphPath, BindingAnotherHistoryEmptiesThePaths)
{
    Series first, second;
    first.fill (0, 100, -20.0f);
    auto graph = first.makePath();
    graph.getPathLine (graph.path, 10000, -20.0f, 25.0f, 400, 400);
    // The preview is built at 400 by 50, so both paths hold content before the rebinding.
    graph.getPathLine (graph.previewPath, 10000, -20.0f, 25.0f, 400, 50);
    // buildCache is nonzero once something has been built, and a rebinding to another history must
    // reset it.
    EXPECT_NE (graph.buildCache, 0u);

    // Binding the same address again keeps the built paths.
    graph.ensureReferenceSet (&first.history);
    EXPECT_FALSE (graph.path.isEmpty()) << "the same history keeps the paths";

    // A different history replaces the binding, clears both paths and resets buildCache to 0.
    graph.ensureReferenceSet (&second.history);
    EXPECT_EQ (graph.history.get(), &second.history);
    EXPECT_TRUE (graph.path.isEmpty());
    EXPECT_TRUE (graph.previewPath.isEmpty());
    EXPECT_EQ (graph.buildCache, 0u);
}
} // namespace
} // namespace kolu::graph_path_test
