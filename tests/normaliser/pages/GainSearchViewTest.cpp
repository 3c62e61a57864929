/*
 * Checks the gain-search view both as pure functions and as a rendered component. The functions
 * give the corner counts from progress and pass and build the polygon outline. The rendered view
 * must paint for out-of-range inputs, place the tested-values text and the use-values button, and
 * show them only for some values. Its button must send the stop message.
 */
#include "IntelligentNormVisualisation.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::gain_search_view_test
{
namespace
{
using View = IntelligentNormVisualisation;

TEST (GainSearchView, CornersFollowProgressAndPasses)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float progress;
        int pass;
        int first;
        int others;
    };
    // The rows fit first = 6 + 100 × progress and others = 5 + 100 × progress + pass, with
    // progress held to 0…1 and NaN or either infinity counted as 0. A pass of 2'000'000'000 is
    // capped at maxCorners, while pass −10 gives −5.
    const Case cases[] = {
        { 0.0f, 0, 6, 5 },    { 0.5f, 3, 56, 58 },   { 1.0f, 0, 106, 105 },
        { -inf, 0, 6, 5 },    { inf, 0, 6, 5 },      { nan, 2, 6, 7 },
        { -1.0f, 0, 6, 5 },   { 2.0f, 0, 106, 105 }, { 1.0f, 2'000'000'000, 106, View::maxCorners },
        { 0.0f, -10, 6, -5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        EXPECT_EQ (View::firstPolygonCorners (c.progress), c.first);
        EXPECT_EQ (View::otherPolygonCorners (c.pass, c.progress), c.others);
    }
}

TEST (GainSearchView, PolygonStartsAboveTheCentreAndRunsClockwise)
{
    // With 4 corners of radius 10 around (50, 50), the first vertex is straight above at (50, 40)
    // and the next is at (60, 50), which is clockwise on a y-down screen.
    const auto shape = View::polygon (4, 10.0f, { 50.0f, 50.0f });
    juce::Path::Iterator it (shape);
    ASSERT_TRUE (it.next());
    EXPECT_NEAR (it.x1, 50.0f, 1e-4f);
    EXPECT_NEAR (it.y1, 40.0f, 1e-4f);
    ASSERT_TRUE (it.next());
    EXPECT_NEAR (it.x1, 60.0f, 1e-4f);
    EXPECT_NEAR (it.y1, 50.0f, 1e-4f);
    // One corner or a negative count gives an empty path.
    EXPECT_TRUE (View::polygon (1, 10.0f, {}).isEmpty());
    EXPECT_TRUE (View::polygon (-5, 10.0f, {}).isEmpty());
}

TEST (GainSearchView, PaintsAnyProgressAndPassCount)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float progress : { 0.0f, 0.5f, 1.0f, nan, -1.0f, 2.0f, std::numeric_limits<float>::infinity() })
    {
        View view;
        view.smoothedProgress = progress;
        // A pass far above maxCorners together with NaN, infinite or out-of-range progress must
        // still paint: background at the corner and polygons over the centre.
        view.currentPass = 2'000'000'000;
        const auto image = test::renderComponent (view, 600, 600);
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff23183e));
        EXPECT_NE (image.getPixelAt (300, 300), juce::Colour (0xff23183e)); // the polygons cover the middle
    }
}

TEST (GainSearchView, LayoutTextsAndButton)
{
    struct Case
    {
        float gain;
        float loudness;
        bool shown;
    };
    // The button stays hidden for zero gain and for a loudness of 0 or above; a NaN gain with a
    // negative loudness still shows it.
    for (const auto& c : { Case{ 0.0f, -23.0f, false }, Case{ -2.5f, 0.0f, false }, Case{ -2.5f, 1.0f, false },
                           Case{ -2.5f, -23.04f, true }, Case{ std::numeric_limits<float>::quiet_NaN(), -5.0f, true } })
    {
        View view;
        view.testedGain = c.gain;
        view.testedLoudness = c.loudness;
        const auto image = test::renderComponent (view, 600, 600);
        EXPECT_FLOAT_EQ (view.parametersTextY, 375.0f);
        EXPECT_EQ (view.useValuesButton.getBounds(), juce::Rectangle<int> (250, 425, 100, 20));
        EXPECT_EQ (view.useValuesButton.isVisible(), c.shown) << c.gain << " " << c.loudness;
        // the tested-values line is text over the background exactly when shown
        const auto line = image.getClippedImage ({ 150, 395, 300, 20 }).createCopy();
        juce::Image plain (juce::Image::ARGB, 300, 20, true);
        plain.clear (plain.getBounds(), juce::Colour (0xff23183e));
        EXPECT_EQ (test::countDifferentPixels (line, plain) > 0, c.shown);
    }
    // Pins juce::String's one-decimal formatting: -23.04 prints as -23.0 and 0.2 × 100 as 20.0.
    EXPECT_EQ (juce::String (-2.5f, 1) + " " + juce::String (-23.04f, 1), "-2.5 -23.0");
    EXPECT_EQ (juce::String (0.2f * 100.0f, 1), "20.0");
}

TEST (GainSearchView, UseValuesSendsTheStopMessage)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;
    View view;
    view.addActionListener (&listener);
    view.useValuesButton.triggerClick();
    // triggerClick and the action broadcast both arrive as messages, so the loop runs before the
    // listener is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (listener.messages.size(), 1);
    EXPECT_EQ (listener.messages[0], "NormalisationSearchStop");
    EXPECT_EQ (View::NORMALISATION_SEARCH_STOP, "NormalisationSearchStop");
    view.removeActionListener (&listener);
}

} // namespace
} // namespace kolu::gain_search_view_test
