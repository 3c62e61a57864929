/*
 * Tests the limiter's history graph and its preview source. Each test fills an idle engine's true
 * peak, gain reduction and threshold histories through `fillHistories`. It then calls
 * `timerCallback` to bind and build the paths for the current bounds and scaling, and renders or
 * inspects fields. The fixture stops the preview timer, so only these explicit ticks change the
 * view. Hover is injected through a subclass that overrides `getHoverPosition`, and a render
 * without a new tick is compared with a baseline image. Pixels that differ from the baseline can
 * only come from the hover read-out or the position line.
 */
#include "LimiterHistoryView.h"

#include "EngineFixture.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace kolu::test::limiter_history_view_test
{
namespace
{
// Expected recent maximum of a series that has no values.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
// Passed to `fillHistories` for a slot with nothing written; the read-out then shows "Not
// Available" there.
constexpr float unwritten = std::numeric_limits<float>::infinity();

// A history view whose pointer is wherever the test puts it.
class HoveredLimiterHistoryView : public LimiterHistoryView
{
public:
    using LimiterHistoryView::LimiterHistoryView;
    // Empty means no pointer over the view; tests set it before each render, and the view reads it
    // at paint time.
    std::optional<juce::Point<float>> hover;

protected:
    std::optional<juce::Point<float>> getHoverPosition() const override { return hover; }
};

// Time zone set for one scope, as a user's machine would have it.
struct ScopedTimeZone
{
    // Sets TZ and calls tzset so the C time functions see the zone; the destructor resets TZ to
    // UTC, not to whatever it held before.
    explicit ScopedTimeZone (const char* zone)
    {
        setenv ("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        setenv ("TZ", "UTC", 1);
        tzset();
    }
};

struct LimiterHistoryViewFixture : ::testing::Test
{
    LimiterHistoryViewFixture()
    {
        // Keeps the preview from ticking on its own, so path state changes only at the test's
        // explicit `timerCallback` calls.
        view.preview.stopTimer();
        // The graph runs from y 100 to the bottom (200 px at height 300); the threshold y, the
        // read-out row 130 and the half-top cut at 50 all rest on this.
        view.graphTop = 100;
        view.backgroundGradient =
            juce::ColourGradient::vertical (juce::Colours::black, 0.0f, juce::Colours::black, 300.0f);
    }

    // Gain reduction of 6 dB and a true peak of -1 dBTP under a -1 dBFS threshold, for 20 s.
    void fillSteady (unsigned long long lengthMs = 20000)
    {
        // The HistoryValues order is true peak, gain reduction, threshold, as the read-out test
        // confirms (slot 0 gives -1.0dbTP and -0.4db).
        holder.engine = makeIdleEngine();
        fillHistories (*holder.engine, lengthMs,
                       [] (unsigned long long) {
                           return HistoryValues{ -1.0f, -6.0f, -1.0f };
                       });
    }

    // Bounds must be set before the tick, since the tick lays paths out for the current size; the
    // returned image is the baseline for hover comparisons.
    juce::Image layOutTickAndRender (int width = 600, int height = 300)
    {
        view.setBounds (0, 0, width, height);
        view.timerCallback();
        return renderComponent (view, width, height);
    }

    EngineHolder holder;
    // Shared with the view, so a test that changes `horizontalScaling` (ms per pixel) is seen at
    // the next tick; 16 is the vertical scaling that the threshold y formula below uses.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (16.0f, 50.0f);
    HoveredLimiterHistoryView view{ converter, holder.getter() };
};

// Cases run in order on one view, so a row whose span is out of range expects the values left by
// the row before it. Each span is 72 px × ms per pixel: at 20 ms/px it is 1440 ms, giving a 2000
// ms step. At 1000 ms/px it is 72000 ms; 72000 / 5000 truncates to 14, and 14 × 10 s gives 140000
// ms. At 0.5 ms/px the span is only 36 ms.
TEST_F (LimiterHistoryViewFixture, TimeLineLabelStepFollowsTheSpanOf72Pixels)
{
    struct Case
    {
        float msPerPixel;
        long long expectedStepMs;
        int expectedDecimals;
        const char* label;
    };
    // The span is 72 × ms per pixel; decimals left alone keep the previous case's (1 after the 500 ms row).
    const Case cases[] = {
        { 2.0f, 500, 1, "144 ms: half seconds with one decimal" },
        { 10.0f, 1000, 0, "720 ms" },
        { 20.0f, 2000, 0, "1440 ms" },
        { 50.0f, 5000, 0, "3600 ms" },
        { 100.0f, 10000, 0, "7200 ms" },
        { 200.0f, 20000, 0, "14400 ms" },
        { 500.0f, 60000, 0, "36000 ms" },
        { 1000.0f, 140000, 0, "72000 ms: 10 s × (72000 / 5000)" },
        { 0.5f, 140000, 0, "out of range: unchanged" },
    };
    // An engine is needed, or the tick leaves the view untouched (see the no-engine test).
    fillSteady();
    view.setBounds (0, 0, 600, 300);
    for (const auto& c : cases)
    {
        converter->horizontalScaling = c.msPerPixel;
        view.timerCallback();
        EXPECT_EQ (view.graphBackground.timeLine.stepMs, c.expectedStepMs) << c.label;
        EXPECT_EQ (view.graphBackground.timeLine.decimals, c.expectedDecimals) << c.label;
    }
}

// `readoutAt` is static and reads the engine directly, with no tick. Worked cases: 419 ms is slot
// 20, so true peak -(30)/10 = -3.0 and gain reduction -(22)/5 = -4.4. 1500 ms is slot 75, inside
// the unwritten range, so gain reduction -(77)/5 = -15.4 and no true peak. 3990 ms is slot 199. At
// 4000 ms the 4000 ms history has no data at all.
TEST_F (LimiterHistoryViewFixture, ReadoutAtKnownSlots)
{
    holder.engine = makeIdleEngine();
    // Slot k (20 ms each) holds -k / 10 dB; slots 50 to 99 hold no true peak.
    fillHistories (*holder.engine, 4000,
                   [] (unsigned long long t)
                   {
                       // Integer division before the cast, so every time inside a 20 ms slot gives
                       // the same whole slot number.
                       const auto slot = static_cast<float> (t / 20);
                       const auto truePeak = slot >= 50 && slot < 100 ? unwritten : -(slot + 10.0f) / 10.0f;
                       return HistoryValues{ truePeak, -(slot + 2.0f) / 5.0f, -1.0f };
                   });

    struct Case
    {
        long long timeMs;
        const char* time;
        const char* truePeak;
        const char* gainReduction;
    };
    const Case cases[] = {
        { 0, "00:00.00", "-1.0dbTP", "-0.4db" },
        { 419, "00:00.41", "-3.0dbTP", "-4.4db" },
        { 1500, "00:01.50", "Not Available", "-15.4db" },
        { 3990, "00:03.99", "-20.9dbTP", "-40.2db" },
        { 4000, "00:04.00", "Not Available", "Not Available" },
    };
    for (const auto& c : cases)
    {
        const auto readout = LimiterHistoryView::readoutAt (*holder.engine, c.timeMs);
        EXPECT_EQ (readout.time, c.time) << c.timeMs;
        EXPECT_EQ (readout.truePeak, c.truePeak) << c.timeMs;
        EXPECT_EQ (readout.gainReduction, c.gainReduction) << c.timeMs;
    }
}

// Hundredths are cut, not rounded (59999 shows .99), and an hour field appears only from 3600000
// ms on.
TEST (LimiterHistoryViewTime, ElapsedTimeIsTheSameInAZoneOffTheWholeHour)
{
    // 5:30 ahead of UTC: a local-time conversion would shift the minutes by 30.
    const ScopedTimeZone kolkata ("Asia/Kolkata");
    auto engine = makeIdleEngine();
    const std::pair<long long, const char*> cases[] = {
        { 0, "00:00.00" }, { 59999, "00:59.99" }, { 61230, "01:01.23" }, { 3600000, "1:00:00.00" }
    };
    for (const auto& [ms, expected] : cases)
        EXPECT_EQ (LimiterHistoryView::readoutAt (*engine, ms).time, expected) << ms;
}

// At 100 ms/px, 20 s of history that ends at the right edge puts time 0 at x = 600 - 200 = 400.
// Hence 399 and 100 fall before the history, and 401 falls just inside it.
TEST_F (LimiterHistoryViewFixture, HoverReadoutOnlyWithinTheHistory)
{
    fillSteady (20000);
    converter->horizontalScaling = 100.0f; // 600 px = 60 s: the history fills the right third
    const auto plain = layOutTickAndRender();
    ASSERT_EQ (view.windowEndMs, 20000u) << "the window ends at the newest data while it is shorter than the graph";

    struct Case
    {
        float x;
        bool expectReadout;
        const char* label;
    };
    const Case cases[] = {
        { 590.0f, true, "inside the history" },
        { 100.0f, false, "before time 0: no read-out, and no unsigned wrap-around" },
        { 399.0f, false, "just before 0" },
        { 401.0f, true, "just after 0" },
    };
    for (const auto& c : cases)
    {
        view.hover = juce::Point<float> (c.x, 200.0f);
        // No tick here, so the paths match the baseline and any pixel difference is the read-out
        // itself.
        const auto hovered = renderComponent (view, 600, 300);
        EXPECT_EQ (countDifferentPixels (plain, hovered) > 0, c.expectReadout) << c.label;
    }

    // The pointer above half the graph top shows nothing.
    view.hover = juce::Point<float> (590.0f, 40.0f);
    EXPECT_EQ (countDifferentPixels (plain, renderComponent (view, 600, 300)), 0);
}

// Lowering `maxPosition` caps the read-out while the drawn window still ends at 20 s.
TEST_F (LimiterHistoryViewFixture, HoverBeyondTheFurthestPositionShowsNothing)
{
    fillSteady (20000);
    converter->horizontalScaling = 100.0f;
    const auto plain = layOutTickAndRender();
    // The history stops short of the window's end once the furthest position falls back (a rebuilt engine).
    holder.engine->maxPosition = static_cast<unsigned long long> (holder.engine->getLatencyInSamples()) + 48 * 10000;
    view.hover = juce::Point<float> (590.0f, 200.0f); // 19 s
    EXPECT_EQ (countDifferentPixels (plain, renderComponent (view, 600, 300)), 0);
    view.hover = juce::Point<float> (480.0f, 200.0f); // 8 s
    EXPECT_GT (countDifferentPixels (plain, renderComponent (view, 600, 300)), 0);
}

// 60 s at 100 ms/px fills all 600 px. `boxPixelAt` samples row 130, 30 px under the graph top,
// against the baseline, so only the read-out box can make it differ.
TEST_F (LimiterHistoryViewFixture, ReadoutBoxSidesOfTheCursor)
{
    fillSteady (60000);
    converter->horizontalScaling = 100.0f;
    const auto plain = layOutTickAndRender();
    const juce::Colour box (0x9923183e);
    const auto boxPixelAt = [&] (const juce::Image& image, int x)
    { return image.getPixelAt (x, 100 + 30) != plain.getPixelAt (x, 100 + 30); };

    // 89 px: the box lies right of the cursor, from x + 10.
    view.hover = juce::Point<float> (89.0f, 200.0f);
    auto image = renderComponent (view, 600, 300);
    EXPECT_TRUE (boxPixelAt (image, 89 + 50));
    EXPECT_FALSE (boxPixelAt (image, 89 - 50));

    // 90 px: left of it, from x - 90.
    view.hover = juce::Point<float> (90.0f, 200.0f);
    image = renderComponent (view, 600, 300);
    EXPECT_TRUE (boxPixelAt (image, 90 - 50));
    EXPECT_FALSE (boxPixelAt (image, 90 + 50));
}

// With the history ending at x 600, the line's x is 400 + position / 100. 10000 gives 500 and
// 19900 gives 599. 20000 would be x 600, off the image, and 25000 lies further out still, so
// neither draws a line.
TEST_F (LimiterHistoryViewFixture, CurrentPositionLine)
{
    fillSteady (20000);
    converter->horizontalScaling = 100.0f;
    layOutTickAndRender();

    struct Case
    {
        unsigned long long positionMs;
        int expectedX; // -1: no line
    };
    const Case cases[] = { { 10000, 500 }, { 19900, 599 }, { 20000, -1 }, { 25000, -1 }, { 0, 400 } };
    for (const auto& c : cases)
    {
        // Set directly with no tick; the render reads it at paint time.
        view.currentPositionMs = c.positionMs;
        const auto image = renderComponent (view, 600, 300);
        // Row 290 lies below the steady curves, so a white pixel there can only be the position
        // line; counting them also checks the line is one column wide.
        int whiteColumns = 0, foundX = -1;
        for (int x = 0; x < 600; ++x)
            if (image.getPixelAt (x, 290) == juce::Colours::white)
            {
                ++whiteColumns;
                foundX = x;
            }
        EXPECT_EQ (foundX, c.expectedX) << c.positionMs;
        EXPECT_LE (whiteColumns, 1) << c.positionMs;
    }
}

// 60 s of data fills the graph; column 310 is mid-graph, away from the edges.
TEST_F (LimiterHistoryViewFixture, DrawsTheThresholdLineAndGainReductionFromTheTop)
{
    fillSteady (60000);
    converter->horizontalScaling = 100.0f; // 600 px = 60 s: the history fills the graph
    const auto image = layOutTickAndRender();

    // With a vertical scaling of 16 the -1 dB threshold lies at 10^(-1/16) of the 200-pixel graph height.
    const auto thresholdY = 100 + static_cast<int> (200.0f * (1.0f - std::pow (10.0f, -1.0f / 16.0f)));
    const auto atThreshold = image.getPixelAt (310, thresholdY);
    EXPECT_GT (atThreshold.getRed(), 100) << "orange threshold line";
    EXPECT_GT (atThreshold.getGreen(), 40);

    // Gain reduction hangs from the top of the graph: red just under the graph top, not at the bottom.
    const auto top = image.getPixelAt (310, 102);
    EXPECT_GT (top.getRed(), top.getBlue());
    const auto bottom = image.getPixelAt (310, 298);
    EXPECT_GT (bottom.getGreen(), bottom.getRed()) << "true peak (teal) at the bottom";
}

// A tick without an engine must bind nothing, and so must a tick while paused; only the first
// unpaused tick binds the paths and builds them.
TEST_F (LimiterHistoryViewFixture, TicksWithoutEngineOrWhilePausedChangeNothing)
{
    view.setBounds (0, 0, 600, 300);
    view.timerCallback(); // no engine
    EXPECT_EQ (view.maxTransportPositionMs, 0u);
    EXPECT_EQ (view.truePeakPath.history, nullptr);

    fillSteady();
    view.viewPaused = true;
    view.timerCallback();
    EXPECT_EQ (view.truePeakPath.history, nullptr);

    view.viewPaused = false;
    view.timerCallback();
    EXPECT_EQ (view.truePeakPath.history.get(), &holder.engine->truePeakHistory);
    EXPECT_FALSE (view.truePeakPath.path.isEmpty());
}

// Assigning a new engine to the holder is enough; the next tick sees it through the getter.
TEST_F (LimiterHistoryViewFixture, AReplacedEngineRebindsAndEmptiesThePaths)
{
    fillSteady();
    layOutTickAndRender();
    ASSERT_FALSE (view.gainReductionPath.path.isEmpty());

    // A reset: an empty engine with nothing processed yet.
    holder.engine = makeIdleEngine();
    view.timerCallback();
    // Rebinding points each path at the new engine's histories and clears the points drawn from
    // the old one.
    EXPECT_EQ (view.gainReductionPath.history.get(), &holder.engine->gainReductionHistory);
    EXPECT_TRUE (view.gainReductionPath.path.isEmpty());
    EXPECT_TRUE (view.truePeakPath.path.isEmpty());
    EXPECT_TRUE (view.thresholdPath.path.isEmpty());
}

// The rebuilt engine reports position 0 but carries 20 s of copied data; the view is expected to
// take 20000 ms as its end anyway and draw the copies.
TEST_F (LimiterHistoryViewFixture, CopiedHistoriesOfARebuiltEngineAreDrawnBeforeItProcesses)
{
    fillSteady (20000);
    auto rebuilt = makeIdleEngine (2, 48000.0f, 1024);
    rebuilt->truePeakHistory.copyContent (&holder.engine->truePeakHistory);
    rebuilt->gainReductionHistory.copyContent (&holder.engine->gainReductionHistory);
    rebuilt->thresholdHistory.copyContent (&holder.engine->thresholdHistory);
    ASSERT_EQ (rebuilt->GetMaxTransportPositionInMs(), 0u);
    holder.engine = rebuilt;

    converter->horizontalScaling = 100.0f;
    layOutTickAndRender();
    EXPECT_EQ (view.maxTransportPositionMs, 20000u);
    EXPECT_FALSE (view.gainReductionPath.path.isEmpty());
    EXPECT_FALSE (view.truePeakPath.path.isEmpty());
}

// `drawLiveValue` follows `viewRunning` at each tick, for every path checked.
TEST_F (LimiterHistoryViewFixture, PathsRunOnlyWhileLimiting)
{
    fillSteady();
    view.viewRunning = true;
    layOutTickAndRender();
    EXPECT_TRUE (view.thresholdPath.drawLiveValue);
    view.viewRunning = false;
    view.timerCallback();
    EXPECT_FALSE (view.thresholdPath.drawLiveValue);
    EXPECT_FALSE (view.truePeakPath.drawLiveValue);
}

// With no engine in the holder every accessor returns its default: a 44800 sample rate, no content
// and -infinity maxima for all three series.
TEST (LimiterPreviewSource, AccessorsWithoutEngine)
{
    EngineHolder holder;
    const auto source = makeLimiterPreviewSource (nullptr, nullptr, nullptr, holder.getter());
    EXPECT_EQ (source.getCurrentPositionMs(), 0u);
    EXPECT_EQ (source.getMaxTransportPositionMs(), 0u);
    EXPECT_EQ (source.getSampleRate(), 44800.0f);
    EXPECT_FALSE (source.hasContent (0, 1000000));
    ASSERT_EQ (source.graphInfos.size(), 3u);
    for (const auto& series : source.graphInfos)
        EXPECT_EQ (series.getRecentMaximum(), minusInfinity);
}

// The source keeps the getter, not an engine, so an engine assigned after it is made is still
// seen.
TEST (LimiterPreviewSource, AccessorsFollowTheEngine)
{
    EngineHolder holder;
    const auto source = makeLimiterPreviewSource (nullptr, nullptr, nullptr, holder.getter());
    holder.engine = makeIdleEngine();
    holder.engine->SetCeilingDb (-3.0);
    fillHistories (*holder.engine, 10000,
                   [] (unsigned long long t) {
                       return HistoryValues{ t < 5000 ? unwritten : -2.0f, unwritten, unwritten };
                   });

    EXPECT_EQ (source.getCurrentPositionMs(), 10000u);
    EXPECT_EQ (source.getMaxTransportPositionMs(), 10000u);
    EXPECT_EQ (source.getSampleRate(), 48000.0f);
    // Threshold values start at 5000 ms in this fill, so 6000 to 9000 has content.
    EXPECT_TRUE (source.hasContent (6000, 9000));
    EXPECT_EQ (source.graphInfos[1].getRecentMaximum(), -3.0f) << "the threshold series reads the ceiling";
    EXPECT_TRUE (source.graphInfos[0].isFilled);
    EXPECT_FALSE (source.graphInfos[1].isFilled);
    EXPECT_TRUE (source.graphInfos[2].isFilled);

    // The current position is 0 until it passes the warm-up.
    holder.engine->currentPosition = 100;
    holder.engine->latencyWarmUpSamples = 200;
    EXPECT_EQ (source.getCurrentPositionMs(), 0u);
}

} // namespace
} // namespace kolu::test::limiter_history_view_test
