/*
 * Renders JUCE widgets off screen with LookAndFeelLimiter and checks single pixels at chosen
 * coordinates: the bipolar pre-gain bar, the release bar's width under a skewed range, the
 * toggle's fill and outline, the curve box's text and hover tint, the pre-gain knob's arc and the
 * slider text box colours. Each test sets the look on a component, renders it, and sets the look
 * back to nullptr before leaving, so no component still points at the look when it is destroyed.
 */
#include "LookAndFeelLimiter.h"

#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::look_and_feel_limiter_test
{
namespace
{
const juce::Colour frame{ 0xff59516e };
const juce::Colour violet{ 0xffac80ce };

// Returns a settable pointer position in place of the real mouse, so a test can put the box under
// the pointer or away from it without any input events.
class LimiterLookWithPointer : public LookAndFeelLimiter
{
public:
    // Screen coordinates; the start value lies outside every rendered component, so nothing is
    // hovered until a test moves it.
    juce::Point<int> pointer{ -100, -100 };

protected:
    juce::Point<int> getMouseScreenPosition() const override { return pointer; }
};

// One pre-gain value and whether the pixel above the centre (y 10) and the one below it (y 50)
// should be fully opaque.
struct PreGainCase
{
    double value;
    bool filledAbove, filledBelow;
    const char* label;
};

TEST (LookAndFeelLimiter, PreGainBarIsBipolarInTheRightThird)
{
    LookAndFeelLimiter look;
    const PreGainCase cases[] = {
        { 20.0, true, false, "+20 fills from the centre to the top" },
        { -20.0, false, true, "-20 fills from the centre to the bottom" },
        { 0.0, false, false, "0: only the centre mark and the frame" },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setRange (-20.0, 20.0, 0.1);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setColour (juce::Slider::trackColourId, frame);
        slider.setLookAndFeel (&look);
        // A 35 by 60 image: its right third spans x 22 to 32 and the bar's centre is at y 30.
        const auto image = renderComponent (slider, 35, 60);
        slider.setLookAndFeel (nullptr);

        // Right third: x 22 to 32; centre at y 30; mark at y 29.
        EXPECT_EQ (image.getPixelAt (27, 10).getAlpha() == 255, c.filledAbove) << c.label;
        EXPECT_EQ (image.getPixelAt (27, 50).getAlpha() == 255, c.filledBelow) << c.label;
        EXPECT_EQ (image.getPixelAt (27, 29).getAlpha(), 255) << c.label << ": centre mark";
        // x 10 lies in the left two thirds, which the bar never draws into, whatever the value.
        EXPECT_EQ (image.getPixelAt (10, 30).getAlpha(), 0) << c.label << ": left two thirds stay empty";
        EXPECT_GT (image.getPixelAt (22, 45).getAlpha(), 0) << c.label << ": frame";
        // The frame shows at x 22 but x 20 stays transparent, so the frame begins at the right
        // third and no further left.
        EXPECT_EQ (image.getPixelAt (20, 45).getAlpha(), 0) << c.label << ": nothing left of the frame";
    }

    // +10 dB: a quarter of the height above the centre, not more.
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (-20.0, 20.0, 0.1);
    slider.setValue (10.0, juce::dontSendNotification);
    slider.setLookAndFeel (&look);
    const auto image = renderComponent (slider, 35, 60);
    slider.setLookAndFeel (nullptr);
    // +10 is a quarter of the 40 dB range, so the fill reaches 60 × 10 / 40 = 15 px above the
    // centre, up to about y 15: y 17 lies inside the fill and y 12 outside it.
    EXPECT_EQ (image.getPixelAt (27, 17).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (27, 12).getAlpha(), 0);
}

TEST (LookAndFeelLimiter, ReleaseBarsFillInProportionToTheSkewedPosition)
{
    LookAndFeelLimiter look;
    // Value and expected fill in percent: the skew from midpoint 500 puts 500 at half the bar,
    // while 1 and 5000 are the two ends.
    const std::pair<double, int> cases[] = { { 1.0, 0 }, { 500.0, 50 }, { 5000.0, 100 } };
    for (const auto& [value, expectedWidth] : cases)
    {
        juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        slider.setRange (1.0, 5000.0, 1.0);
        slider.setSkewFactorFromMidPoint (500.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::trackColourId, violet);
        slider.setLookAndFeel (&look);
        const auto image = renderComponent (slider, 100, 15);
        slider.setLookAndFeel (nullptr);

        // Counts the pixels in the middle row that match the track colour exactly; antialiased
        // edge pixels do not count, which the tolerance of 1 absorbs.
        int filled = 0;
        // For 500 the expected width is 50 × 98 / 100 = 49 pixels.
        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, 7) == violet)
                ++filled;
        // The framework hands the bar its area inside a one-pixel margin.
        EXPECT_NEAR (filled, expectedWidth * 98 / 100, 1) << value;
    }
}

TEST (LookAndFeelLimiter, AutoReleaseToggleColours)
{
    LookAndFeelLimiter look;
    juce::ToggleButton button ("A");
    button.setLookAndFeel (&look);
    // The same button is rendered twice, first off and then on, so the two images differ only by
    // the toggle state.
    const auto off = renderComponent (button, 15, 15);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderComponent (button, 15, 15);
    button.setLookAndFeel (nullptr);

    EXPECT_EQ (off.getPixelAt (1, 1).getAlpha(), 0) << "off: no fill";
    EXPECT_EQ (on.getPixelAt (1, 1), violet) << "on: violet fill";
    // x 0 and x 14 are the left and right edges at mid height, where the outline is drawn in both
    // states.
    EXPECT_EQ (off.getPixelAt (0, 7), frame) << "outline";
    EXPECT_EQ (on.getPixelAt (14, 7), frame);
}

TEST (LookAndFeelLimiter, CurveBoxTextWithoutFrameTintedUnderThePointer)
{
    LimiterLookWithPointer look;
    juce::ComboBox box;
    // IDs start at 1, so ID 2 selects the second item.
    box.addItemList ({ "Linear", "Natural" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setLookAndFeel (&look);

    const auto away = renderComponent (box, 70, 25);
    EXPECT_EQ (away.getPixelAt (0, 12).getAlpha(), 0) << "no frame";
    EXPECT_EQ (away.getPixelAt (66, 12).getAlpha(), 0) << "no arrow";
    bool hasText = false;
    // Text counts as drawn if any pixel in row 12 has an alpha above 100 and a red above 100; the
    // frame and arrow checks above use transparent pixels on the same row.
    for (int x = 0; x < 70; ++x)
        hasText = hasText || (away.getPixelAt (x, 12).getAlpha() > 100 && away.getPixelAt (x, 12).getRed() > 100);
    EXPECT_TRUE (hasText);

    // Puts the pointer 5 px inside the box's top left corner in screen coordinates, which is where
    // the overridden position is compared.
    look.pointer = box.localPointToGlobal (juce::Point<int> (5, 5));
    const auto over = renderComponent (box, 70, 25);
    box.setLookAndFeel (nullptr);
    // The expected tint is the frame colour's RGB at a lower alpha, with a tolerance of 3 per
    // channel.
    EXPECT_TRUE (isNear (over.getPixelAt (2, 2), juce::Colour (0x4c59516e), 3)) << "hover tint";
}

TEST (LookAndFeelLimiter, PreGainKnobGrowsFromTheTop)
{
    LookAndFeelLimiter look;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (-20.0, 20.0, 0.1);
    // The arc runs from 1.2π to 2.8π, so its middle, 2π, is straight up; in the 40 dB range that
    // middle is 0 dB, the point both the positive and the negative arc grow from.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    knob.setLookAndFeel (&look);

    knob.setValue (20.0, juce::dontSendNotification);
    const auto positive = renderComponent (knob, 40, 40);
    knob.setValue (-20.0, juce::dontSendNotification);
    const auto negative = renderComponent (knob, 40, 40);
    knob.setLookAndFeel (nullptr);

    // Right of the top centre the arc is teal for a positive gain, the outline colour for a negative one.
    const auto teal = [] (juce::Colour c) { return c.getGreen() > 120 && c.getBlue() > 120 && c.getRed() < 60; };
    // (32, 12) lies right of the top centre and (7, 12) left of it: +20 colours the right side,
    // while −20 leaves it uncoloured and colours the left.
    EXPECT_TRUE (teal (positive.getPixelAt (32, 12)));
    EXPECT_FALSE (teal (negative.getPixelAt (32, 12)));
    EXPECT_TRUE (teal (negative.getPixelAt (7, 12)));
}

TEST (LookAndFeelLimiter, SliderTextBoxColours)
{
    LookAndFeelLimiter look;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxAbove);
    bar.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff102030));
    bar.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffa0b0c0));
    // The caller owns the returned label, which unique_ptr frees.
    std::unique_ptr<juce::Label> label (look.createSliderTextBox (bar));
    // On a bar slider the label is transparent, the editor behind it is partly transparent (alpha
    // 0xb3), and the text takes the slider's text colour.
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label->findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0xb3);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffa0b0c0));

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    vertical.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x40102030));
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (vertical));
    // On a vertical slider the label instead copies the slider's own text box background, alpha
    // included, and the editor is opaque.
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0x40102030));
    EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0xff);
}

} // namespace
} // namespace kolu::test::look_and_feel_limiter_test
