/*
 * Checks ValueIndicatorButton, a tile with caption, value and unit labels, a colour bar down its
 * left side and a small marker for a value warning. Tests set a size, a warning state or the on
 * and hover flags. They then read child bounds, the marker and bar drawables, or pixels of a
 * rendered 120 × 50 image. The marker lives in a 7 × 7 square at (105, 6). States differ by colour
 * and by which points of that square they fill.
 */
#include "controls/ValueIndicatorButton.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::value_indicator_button_test
{
namespace
{
// The colour bar's two ends; the caption takes the top colour.
const juce::Colour top{ 0xffbfed6d };
const juce::Colour bottom{ 0xff729b23 };

TEST (ValueIndicatorButton, ShowsNoMarkerUntilAStateIsSet)
{
    ValueIndicatorButton tile ("Momentary", top, bottom);
    tile.setSize (120, 50);
    EXPECT_FALSE (tile.isMarkerShown());
    // The component's name is "Rounded", not the caption.
    EXPECT_EQ (tile.getName(), "Rounded");
    EXPECT_EQ (tile.captionLabel.getText(), "Momentary");
    EXPECT_EQ (tile.captionLabel.findColour (juce::Label::textColourId), top);
}

TEST (ValueIndicatorButton, DrawsEachStateInTheMarkersSquare)
{
    struct Case
    {
        ValueIndicatorButton::ValueWarning state;
        bool shown;
        juce::uint32 colour;
        juce::Point<int> filled, empty; // in the 7 × 7 square at (105, 6) of a 120-pixel tile
    };
    // tooHigh fills a low point of the square and tooLow a high one; the others fill row 9. An
    // unfilled corner shows that the mark is not the whole square. hidden draws nothing.
    const Case cases[] = {
        { ValueIndicatorButton::tooHigh, true, 0xffffe151, { 108, 11 }, { 105, 6 } },
        { ValueIndicatorButton::ok, true, 0xff39a20c, { 108, 9 }, { 105, 6 } },
        { ValueIndicatorButton::tooLow, true, 0xffffe151, { 108, 7 }, { 105, 12 } },
        { ValueIndicatorButton::hidden, false, 0, {}, {} },
        { ValueIndicatorButton::error, true, 0xffd92343, { 108, 9 }, { 105, 6 } },
        { ValueIndicatorButton::warning, true, 0xffffe151, { 108, 9 }, { 105, 6 } },
    };
    for (const auto& c : cases)
    {
        ValueIndicatorButton tile ("Momentary", top, bottom);
        // Starts each tile at ok, so every case's state replaces a marker that is already set.
        tile.setValueWarning (ValueIndicatorButton::ok);
        const auto image = [&]
        {
            tile.setSize (120, 50);
            tile.setValueWarning (c.state);
            juce::Image picture (juce::Image::ARGB, 120, 50, true);
            juce::Graphics g (picture);
            tile.paintEntireComponent (g, false);
            return picture;
        }();
        EXPECT_EQ (tile.isMarkerShown(), c.shown) << c.state;
        if (!c.shown)
            continue;
        // The union with the square equals the square only when the marker lies inside it.
        EXPECT_EQ (tile.getMarker().getDrawableBounds().getSmallestIntegerContainer().getUnion ({ 105, 6, 7, 7 }),
                   juce::Rectangle<int> (105, 6, 7, 7))
            << c.state;
        EXPECT_EQ (image.getPixelAt (c.filled.x, c.filled.y).getARGB(), c.colour) << c.state;
        EXPECT_NE (image.getPixelAt (c.empty.x, c.empty.y).getARGB(), c.colour) << c.state;
    }
}

TEST (ValueIndicatorButton, KeepsAStateSetBeforeItsFirstLayout)
{
    ValueIndicatorButton tile ("Short-term", top, bottom);
    // The state is set before any size; once setSize runs, the marker still lands in its square.
    tile.setValueWarning (ValueIndicatorButton::error);
    tile.setSize (120, 50);
    EXPECT_TRUE (tile.isMarkerShown());
    EXPECT_EQ (tile.getMarker().getDrawableBounds().toNearestInt(), juce::Rectangle<int> (105, 6, 7, 7));

    tile.setValueWarning (ValueIndicatorButton::hidden);
    EXPECT_FALSE (tile.isMarkerShown());
    tile.setValueWarning (ValueIndicatorButton::tooLow);
    EXPECT_TRUE (tile.isMarkerShown());

    tile.setValueWarning (static_cast<ValueIndicatorButton::ValueWarning> (9));
    EXPECT_TRUE (tile.getMarker().getPath().isEmpty()) << "a state outside the list draws nothing";
}

TEST (ValueIndicatorButton, FillsItsBackgroundByHoverAndOnState)
{
    struct Case
    {
        bool on, over;
        juce::uint8 alpha;
    };
    // Background alpha at the bottom middle: 0x19 at rest, 0x33 when on, and 0x66 under the
    // pointer whether on or not.
    const Case cases[] = { { false, false, 0x19 }, { true, false, 0x33 }, { false, true, 0x66 }, { true, true, 0x66 } };
    for (const auto& c : cases)
    {
        ValueIndicatorButton tile ("RMS", top, bottom);
        tile.setOn (c.on);
        // The pointer's seam: the button's own over state, as the framework sets it on mouse entry.
        tile.setState (c.over ? juce::Button::buttonOver : juce::Button::buttonNormal);
        const auto image = test::renderComponent (tile, 120, 50);
        EXPECT_EQ (image.getPixelAt (60, 48).getAlpha(), c.alpha) << c.on << c.over;
        EXPECT_EQ (image.getPixelAt (60, 1).getAlpha(), 0) << "the top two rows stay clear";
    }
}

TEST (ValueIndicatorButton, LaysOutItsTextsAndItsColourBar)
{
    ValueIndicatorButton tile ("True peak", top, bottom);
    tile.setVisible (true);
    tile.setSize (120, 50);
    // In 120 × 50 the caption spans the top rows, with the value below it at the left and the unit
    // to its right. The bar is 3 wide from y 5 to 45 and shades from the top colour to the bottom
    // colour.
    EXPECT_EQ (tile.captionLabel.getBounds(), juce::Rectangle<int> (4, 1, 117, 15));
    EXPECT_EQ (tile.valueLabel.getBounds(), juce::Rectangle<int> (8, 14, 82, 35));
    EXPECT_EQ (tile.unitLabel.getBounds(), juce::Rectangle<int> (85, 18, 35, 35));
    EXPECT_EQ (tile.getColourBar().getDrawableBounds(), juce::Rectangle<float> (0.0f, 5.0f, 3.0f, 40.0f));

    const auto image = test::renderComponent (tile, 120, 50);
    EXPECT_TRUE (test::isNear (image.getPixelAt (1, 5), top, 8));
    EXPECT_TRUE (test::isNear (image.getPixelAt (1, 44), bottom, 8));
    // Each label's centre must resolve to the tile itself, so clicks there reach the tile.
    for (auto* label : { &tile.valueLabel, &tile.unitLabel, &tile.captionLabel })
        EXPECT_EQ (tile.getComponentAt (label->getBounds().getCentre()), &tile)
            << "a click on " << label->getText() << " is a click on the tile";
}

TEST (ValueIndicatorButton, AShortTileHasABarOfNoLength)
{
    // At 50 pixels tall the bar is 40 long; at 10, 8 and 4 its length must be exactly 0, never
    // negative.
    for (int height : { 10, 8, 4 })
    {
        ValueIndicatorButton tile ("RMS", top, bottom);
        tile.setSize (120, height);
        EXPECT_EQ (tile.getColourBar().getDrawableBounds().getHeight(), 0.0f) << height;
    }
}
} // namespace
} // namespace kolu::value_indicator_button_test
