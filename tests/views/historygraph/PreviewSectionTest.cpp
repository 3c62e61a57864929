/*
 * Tests the preview strip. The strip maps the measured history onto a narrow band and brackets the
 * window the history graph shows; from thirty minutes on it adds a full overview band on top. Its
 * source callbacks read the fixture's position and furthest fields each time update() runs, so a
 * test changes those fields and calls update() to advance the section one tick. The checks cover
 * following and pinning of the window, bracket geometry, the thirty-minute overview, a history
 * that shrinks, painting and zero width.
 */
#include "historygraph/PreviewSection.h"

#include "SyntheticMouse.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kolu::test::preview_section_test
{
namespace
{
constexpr unsigned long long seconds = 1000;
constexpr unsigned long long minutes = 60 * seconds;

// A 1000 x 50 strip at the default 50 ms/px over a source the test moves by hand.
struct PreviewSectionFixture : ::testing::Test
{
    // converter, position and furthest are declared before section, so they exist when the section
    // is built from them.
    PreviewSectionFixture() : section (makeSource(), converter)
    {
        section.stopTimer();
        section.setVisible (true); // as in its view
        section.setBounds (0, 0, 1000, 50);
    }

    PreviewSource makeSource()
    {
        PreviewSource source;
        // The lambdas capture this, so each call returns the field's value at that moment rather
        // than at construction.
        source.getCurrentPositionMs = [this] { return position; };
        source.getMaxTransportPositionMs = [this] { return furthest; };
        // Span areas are counted in samples at this rate, which is why the span test turns
        // milliseconds into samples by multiplying by 48.
        source.getSampleRate = [] { return 48000.0f; };
        // Every range reports content.
        source.hasContent = [] (unsigned long long, unsigned long long) { return true; };
        return source;
    }

    // The transport plays on to a position: current and furthest move together.
    void playTo (unsigned long long ms)
    {
        position = ms;
        furthest = std::max (furthest, ms);
        section.update();
    }

    void pinByClickingAt (int x)
    {
        section.mouseDown (mouseEventAt (section, { static_cast<float> (x), 25.0f }));
        // A press outside the bracket must pin the window. Asserting it here stops a case from
        // silently testing a following window.
        ASSERT_TRUE (section.zoomScope.userMoved);
    }

    juce::Image render() { return renderComponent (section, section.getWidth(), section.getHeight()); }

    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    unsigned long long position = 0, furthest = 0;
    PreviewSection section;
};

TEST_F (PreviewSectionFixture, FollowingWindowEndsAtThePositionAndTheBracketCoversIt)
{
    // The graph shows 1000 px at 50 ms each, a 50 s window that ends at the position and so starts
    // at 50 s.
    playTo (100 * seconds);
    EXPECT_EQ (section.viewEndMs, 100 * seconds);
    EXPECT_EQ (section.viewStartMs, 50 * seconds);
    // The strip shows 0 to 100 s at 100 ms a pixel: the bracket covers its right half.
    EXPECT_EQ (section.zoomScope.getBounds(), juce::Rectangle<int> (500, 0, 500, 50));
}

// A 50 s window ending at 10 s would start at -40 s, so it is clamped to 0.
TEST_F (PreviewSectionFixture, ShortHistoryWindowStartsAtZero)
{
    playTo (10 * seconds);
    EXPECT_EQ (section.viewStartMs, 0u);
    EXPECT_EQ (section.viewEndMs, 10 * seconds);
}

// A pinned window stays pinned while the position creeps forward by at most 1000 ms. A larger step
// forward, or any step back, counts as a jump and makes it follow again.
TEST_F (PreviewSectionFixture, PinnedWindowFollowsAgainOnlyAfterAJump)
{
    struct Case
    {
        long long stepMs;
        bool follows;
        const char* label;
    };
    const Case cases[] = {
        { 1000, false, "forward by 1000 ms: stays" },
        { 1001, true, "forward by 1001 ms: follows" },
        { 5000, true, "forward by 5 s: follows" },
        { -1, true, "back by 1 ms: follows" },
    };
    for (const auto& c : cases)
    {
        // Reset per case: the previous case may have left the window following and the furthest
        // position raised.
        furthest = 0;
        section.zoomScope.userMoved = false;
        // The first call is a jump from the previous case's position. The second records 200 s as
        // the last position, so the case's step is measured from there.
        playTo (200 * seconds);
        playTo (200 * seconds);
        pinByClickingAt (100);
        section.update();
        const auto pinnedEnd = section.viewEndMs;
        ASSERT_LT (pinnedEnd, 100 * seconds) << c.label;

        // Signed arithmetic lets the -1 case step back without an unsigned wrap.
        position = static_cast<unsigned long long> (static_cast<long long> (position) + c.stepMs);
        furthest = std::max (furthest, position);
        section.update();
        EXPECT_EQ (!section.zoomScope.userMoved, c.follows) << c.label;
        if (c.follows)
            EXPECT_GE (section.viewEndMs, position) << c.label;
        else
            EXPECT_EQ (section.viewEndMs, pinnedEnd) << c.label;
    }
}

// Resizing the bracket changes the graph's scale. With 100 s over 1000 px the strip is 100 ms a
// pixel. A 600 px bracket is then 60 s over the graph's 1000 px, or 60 ms a pixel. A 20 px bracket
// would be 2 s, or 2 ms a pixel, which is raised to 6. A left edge at x 300 is 30 s in both cases.
TEST_F (PreviewSectionFixture, ResizingTheBracketSetsTheScaleNeverBelowSixMsPerPixel)
{
    struct Case
    {
        int bracketWidth;
        float expectedScale;
        const char* label;
    };
    const Case cases[] = {
        { 600, 60.0f, "600 px of a 100 ms/px strip over 1000 px" },
        { 20, 6.0f, "20 px would be 2 ms/px: 6" },
    };
    for (const auto& c : cases)
    {
        // Reset per case, because the previous case changed the scale.
        converter->horizontalScaling = 50.0f;
        furthest = 0;
        playTo (100 * seconds);
        // Only while isResizing is set does update() take the bracket's bounds as the user's
        // resize.
        section.zoomScope.edgeResizer.isResizing = true;
        section.zoomScope.setBounds (300, 0, c.bracketWidth, 50);
        section.update();
        section.zoomScope.edgeResizer.isResizing = false;
        EXPECT_FLOAT_EQ (converter->horizontalScaling, c.expectedScale) << c.label;
        EXPECT_EQ (section.viewStartMs, 30 * seconds) << c.label;
    }
}

// Windows under 51 ms are ignored. A reversed window would give an unsigned end minus start close
// to the maximum value, so it must be ignored too.
TEST_F (PreviewSectionFixture, WindowShorterThan51MsLeavesTheBracketAlone)
{
    playTo (100 * seconds);
    const auto bracket = section.zoomScope.getBounds();
    const std::pair<unsigned long long, unsigned long long> windows[] = {
        { 1000, 1050 }, // 50 ms
        { 2000, 1000 }, // end before start: must not wrap into a huge window
    };
    for (const auto& [start, end] : windows)
    {
        section.viewStartMs = start;
        section.viewEndMs = end;
        section.zoomBoxUpdate();
        EXPECT_EQ (section.zoomScope.getBounds(), bracket) << start << " to " << end;
    }
}

// Exactly thirty minutes is not enough: the full overview appears only once the history passes it,
// one tick late, as an 8-pixel band. The bracket moves below the band a tick after that.
TEST_F (PreviewSectionFixture, FullOverviewAppearsOnceTheHistoryPassesThirtyMinutes)
{
    playTo (30 * minutes);
    playTo (30 * minutes);
    EXPECT_FALSE (section.fullOverview.isVisible());
    EXPECT_EQ (section.overviewStartMs, 0u);
    EXPECT_EQ (section.overviewLengthMs, 30 * minutes);

    playTo (30 * minutes + 20);
    EXPECT_FALSE (section.fullOverview.isVisible()) << "decided on the furthest position of the tick before";
    playTo (30 * minutes + 40);
    EXPECT_TRUE (section.fullOverview.isVisible());
    EXPECT_EQ (section.fullOverview.visibleHeight, 8.0f);
    EXPECT_EQ (section.overviewLengthMs, 30 * minutes);
    playTo (30 * minutes + 60);
    EXPECT_EQ (section.zoomScope.getY(), 8) << "the bracket moves below the full overview";
}

TEST_F (PreviewSectionFixture, OverviewFollowsAHistoryPlayedInRealTimePastThirtyMinutes)
{
    // Steps of one second are no jumps: only following can keep the position in the strip's overview.
    for (auto ms = seconds; ms <= 40 * minutes; ms += seconds)
        playTo (ms);
    ASSERT_TRUE (section.fullOverview.isVisible());
    // Following keeps the overview ending at the position, so 40 minutes minus the 30-minute
    // length gives a start at 10 minutes.
    EXPECT_EQ (section.overviewStartMs, 10 * minutes);
    EXPECT_EQ (section.overviewLengthMs, 30 * minutes);
    EXPECT_EQ (section.viewEndMs, 40 * minutes);
    // 30 minutes over 1000 pixels: 1800 ms a pixel; the 50 s window is the last whole 27 pixels.
    EXPECT_EQ (section.zoomScope.getBounds(), juce::Rectangle<int> (972, 8, 27, 42));
    // The full overview's own bracket must not have been marked as moved by the user.
    EXPECT_FALSE (section.fullOverview.overviewScope.userMoved);
}

TEST_F (PreviewSectionFixture, StretchingTheFullOverviewOverEverythingKeepsIt)
{
    playTo (40 * minutes);
    playTo (40 * minutes);
    ASSERT_TRUE (section.fullOverview.isVisible());

    // The full-width bounds together with wasClicked make the next update treat the stretch as a
    // user action over the whole history.
    section.fullOverview.overviewScope.setBounds (0, 0, 1000, 8);
    section.fullOverview.wasClicked = true;
    section.update();
    // Stretching over everything sets the overview's maximum length to the whole 40 minutes.
    EXPECT_EQ (section.overviewMaxLengthMs, 40 * minutes);

    // The history is finished: nothing moves any more, and the full overview must stay to narrow it again.
    for (int tick = 0; tick < 3; ++tick)
        section.update();
    EXPECT_TRUE (section.fullOverview.isVisible());
    EXPECT_EQ (section.overviewLengthMs, 40 * minutes);
}

// A history that suddenly shrinks from 40 minutes to 10 s must not leave starts after ends or a
// bracket off the strip. The paint runs on another thread with a 20 s limit, so a paint that never
// returns fails the test instead of hanging it. The next update then drops the overview.
TEST_F (PreviewSectionFixture, MeterReplacedByAShorterOneInLongModeDoesNotWrap)
{
    playTo (40 * minutes);
    playTo (40 * minutes);
    ASSERT_TRUE (section.fullOverview.isVisible());

    // The new meter has measured 10 s.
    position = furthest = 10 * seconds;
    section.update();
    const auto sane = 40 * minutes;
    EXPECT_LE (section.overviewStartMs, sane);
    EXPECT_LE (section.viewStartMs, section.viewEndMs);
    EXPECT_LE (section.viewEndMs, sane);
    EXPECT_GE (section.zoomScope.getX(), 0);
    EXPECT_LE (section.zoomScope.getRight(), section.getWidth());

    auto painted = std::async (std::launch::async, [this] { return render(); });
    ASSERT_EQ (painted.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "the paint must return";
    painted.get();

    section.update();
    EXPECT_FALSE (section.fullOverview.isVisible());
    EXPECT_EQ (section.viewEndMs, 10 * seconds);
}

// The warnings run from 10.0 s to 10.5 s and from 10.7 s to 11.0 s. At 100 ms a pixel these are
// pixels 100 to 105 and 107 to 110, two pixels apart, so they are drawn as one bar. Pixel 150 has
// no warning.
TEST_F (PreviewSectionFixture, SpansTwoStripPixelsApartAreOneBar)
{
    playTo (100 * seconds); // 100 ms a strip pixel
    const auto at = [] (unsigned long long ms) { return ms * 48; };
    std::list<MarkedArea> warnings{ { at (10000), at (10500) }, { at (10700), at (11000) } };
    // The section reads the list through this pointer, so the list must outlive the render.
    section.warningAreas = &warnings;
    const auto image = render();
    EXPECT_EQ (image.getPixelAt (106, 2), image.getPixelAt (103, 2)) << "the gap between them is filled";
    EXPECT_EQ (image.getPixelAt (109, 2), image.getPixelAt (103, 2));
    EXPECT_NE (image.getPixelAt (150, 2), image.getPixelAt (103, 2));
    EXPECT_NE (image.getPixelAt (106, 7), image.getPixelAt (106, 2)) << "bars are 5 pixels high";
}

TEST_F (PreviewSectionFixture, StripIsOpaqueOverTheFullOverviewBandToo)
{
    playTo (40 * minutes);
    playTo (40 * minutes);
    playTo (40 * minutes);
    ASSERT_TRUE (section.fullOverview.isVisible());
    const auto image = render();
    // The top row of the full overview's band left of its bracket, where the map draws nothing.
    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), 0xff1f152eu);
}

// At width 0 the strip scale falls back to the graph's scale instead of dividing by zero. The
// paint leaves the canvas transparent, and a press must not fail.
TEST_F (PreviewSectionFixture, WidthZeroNeitherDividesByZeroNorDraws)
{
    section.setBounds (0, 0, 0, 50);
    playTo (100 * seconds);
    playTo (40 * minutes);
    playTo (40 * minutes);
    EXPECT_LE (section.viewStartMs, section.viewEndMs);
    EXPECT_EQ (section.viewEndMs, 40 * minutes);
    // The canvas starts cleared, so an alpha of 0 afterwards shows that nothing was painted.
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    section.paint (g);
    EXPECT_EQ (canvas.getPixelAt (0, 0).getAlpha(), 0);
    section.mouseDown (mouseEventAt (section, { 0.0f, 20.0f }));
}

// The 500-pixel bracket centred on x 100 would start at x -150, so it is clamped to 0. The full
// overview's bracket is pinned as well.
TEST_F (PreviewSectionFixture, ClickBesideTheBracketPinsTheWindowThere)
{
    playTo (100 * seconds);
    pinByClickingAt (100);
    EXPECT_TRUE (section.fullOverview.overviewScope.userMoved);
    // The 500-pixel bracket is centred on 100, clamped at 0: the window starts at 0 and keeps its span.
    EXPECT_EQ (section.zoomScope.getX(), 0);
    EXPECT_EQ (section.viewStartMs, 0u);
    EXPECT_EQ (section.viewEndMs, 50 * seconds);

    const auto before = section.viewEndMs;
    section.mouseDown (mouseEventAt (section, { 100.0f, 25.0f }));
    EXPECT_EQ (section.viewEndMs, before) << "a press inside the bracket leaves the window";
}

} // namespace
} // namespace kolu::test::preview_section_test
