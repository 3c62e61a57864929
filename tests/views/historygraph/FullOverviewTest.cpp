/*
 * Checks FullOverview, a strip drawn across the whole recorded time. The fixture wires the
 * overview's callbacks to its fields: the rate, the position, the furthest position, and a
 * hasContent that counts its calls and reports data for chunks starting before contentUntilMs.
 * render copies the position fields into the overview before drawing. The tests then read pixels
 * of an 8-pixel-high image or send mouse presses.
 */
#include "historygraph/FullOverview.h"

#include "SyntheticMouse.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::full_overview_test
{
namespace
{
constexpr unsigned long long minutes = 60000;
constexpr float rate = 48000.0f;
const juce::Colour contentGreen{ 0xff39a20c };
const juce::Colour quietGrey{ 0xff59516e };

struct FullOverviewFixture : ::testing::Test
{
    FullOverviewFixture()
    {
        overview.getSampleRate = [] { return rate; };
        overview.getCurrentPositionMs = [this] { return position; };
        overview.getMaxTransportPositionMs = [this] { return furthest; };
        overview.hasContent = [this] (unsigned long long from, unsigned long long)
        {
            ++contentCalls;
            return from < contentUntilMs;
        };
    }

    juce::Image render (int width)
    {
        // Positions reach the overview both through these fields and through the callbacks; render
        // keeps them equal.
        overview.maxTransportPositionMs = furthest;
        overview.currentPositionMs = position;
        return renderComponent (overview, width, 8);
    }

    FullOverview overview;
    unsigned long long position = 0, furthest = 40 * minutes, contentUntilMs = 10 * minutes;
    int contentCalls = 0;
};

TEST_F (FullOverviewFixture, MapsWhereTheHistoryHoldsData)
{
    // 40 minutes over 800 pixels: 3 s a pixel; data in the first ten minutes.
    const auto image = render (800);
    // Bar 2 px high, centred on the 8-pixel strip: rows 3 and 4.
    EXPECT_TRUE (isNear (image.getPixelAt (50, 3), contentGreen));
    EXPECT_TRUE (isNear (image.getPixelAt (50, 4), contentGreen));
    // At 3 s a pixel, x = 500 is 1500 s, past the 600 s of data, so that chunk shows quietGrey.
    EXPECT_TRUE (isNear (image.getPixelAt (500, 3), quietGrey));
    EXPECT_EQ (image.getPixelAt (500, 0).getAlpha(), 0) << "nothing above the bar";
}

TEST_F (FullOverviewFixture, FurthestPositionBelowAWidthOfChunksStillEnds)
{
    // 100 ms over 1000 pixels: chunks of rnd (0.3) = 0 ms would never advance.
    furthest = 100;
    contentUntilMs = 100;
    const auto image = render (1000);
    // 100 ms over 1000 px would give 0.3 ms chunks; the walk uses 1 ms chunks instead, which makes
    // 100 queries.
    EXPECT_EQ (contentCalls, 100);
    EXPECT_TRUE (isNear (image.getPixelAt (500, 3), contentGreen));
}

TEST_F (FullOverviewFixture, WidthZeroPaintsNothing)
{
    overview.maxTransportPositionMs = furthest;
    // The width of 0 is set directly, so paint runs without a content query and leaves the canvas
    // transparent.
    overview.setBounds (0, 0, 0, 8);
    juce::Image canvas (juce::Image::ARGB, 4, 8, true);
    juce::Graphics g (canvas);
    overview.paint (g);
    EXPECT_EQ (contentCalls, 0);
    EXPECT_EQ (canvas.getPixelAt (0, 3).getAlpha(), 0);
}

TEST_F (FullOverviewFixture, SpansLessThanAPixelApartAreOneBarAtLeastThreeWide)
{
    contentUntilMs = 0;
    // 3 s a pixel: spans 1 s apart merge; a 100 ms span is drawn 3 pixels wide.
    const auto at = [] (unsigned long long ms) { return ms * 48; };
    // Sample positions are 48 samples per ms. The first two spans cover 300 to 303 s and 304 to
    // 306 s, pixels 100 to 102, with a 1 s gap under a pixel between them. The third, at 900 s, is
    // x = 300 and only 100 ms long, so it is widened to pixels 300 to 302.
    std::list<MarkedArea> warnings{ { at (300000), at (303000) },
                                    { at (304000), at (306000) },
                                    { at (900000), at (900100) } };
    overview.warningAreas = &warnings;
    const auto image = render (800);
    const juce::Colour yellow{ 0xffffe151 };
    for (int x = 100; x < 102; ++x)
        EXPECT_TRUE (isNear (image.getPixelAt (x, 3), yellow)) << x;
    EXPECT_TRUE (isNear (image.getPixelAt (300, 3), yellow));
    EXPECT_TRUE (isNear (image.getPixelAt (302, 3), yellow));
    EXPECT_FALSE (isNear (image.getPixelAt (303, 3), yellow));
}

TEST_F (FullOverviewFixture, ClickBesideTheBracketCentresItThere)
{
    overview.setBounds (0, 0, 800, 8);
    overview.overviewScope.setBounds (0, 0, 100, 8);
    overview.overviewScope.userMoved = false;
    overview.mouseDown (mouseEventAt (overview, { 400.0f, 4.0f }));
    EXPECT_TRUE (overview.wasClicked);
    EXPECT_TRUE (overview.overviewScope.userMoved);
    // The 100-pixel bracket is centred on x = 400, so its left edge moves to 350 and userMoved
    // records the move.
    EXPECT_EQ (overview.overviewScope.getX(), 350);

    overview.wasClicked = false;
    // 380 lies inside the bracket's new span of 350 to 450.
    overview.mouseDown (mouseEventAt (overview, { 380.0f, 4.0f }));
    EXPECT_FALSE (overview.wasClicked) << "a press inside the bracket is the bracket's own";
}

} // namespace
} // namespace kolu::test::full_overview_test
