/*
 * Draws the limiter editor's own controls on top of LookAndFeelOstra. The toggle fills its whole
 * area when on. The combo box paints only its text and hides its own label. Linear sliders are
 * drawn either as a bar filled from the left or as a bipolar bar around a centre line. The rotary
 * knob has an outline arc and a value arc, and value boxes take the slider's own text-box colours.
 * Each method works only from the component and the geometry JUCE passes in, so no state is shared
 * between calls; only the violet colour and the bar-style test below are common to several of
 * them.
 */
#include "LookAndFeelLimiter.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

namespace
{
const juce::Colour releaseViolet{ 0xffac80ce };

// True for both bar styles. drawLinearSlider and createSliderTextBox both use it, so a bar's left
// fill and its value box's transparent background always go together.
bool isBarStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}
} // namespace

void LookAndFeelLimiter::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    // Off: grey text straight on the parent's background, since nothing is filled.
    auto textColour = juce::Colour (0xff8c8c8c);
    if (button.getToggleState())
    {
        g.setColour (releaseViolet);
        g.fillRect (0, 0, w, h);
        textColour = juce::Colour (0xffcccccc);
    }

    g.setColour (textColour);
    // The font height equals the button's height, so the letter scales with the square;
    // drawFittedText may still shrink it to fit the width.
    g.setFont (static_cast<float> (h));
    g.drawFittedText (button.getButtonText(), 0, 0, w, h, juce::Justification::centred, 10);

    // The frame is drawn last so the violet fill cannot cover it.
    g.setColour (juce::Colour (0xff59516e));
    g.drawRect (0, 0, w, h, 1);
}

void LookAndFeelLimiter::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    // The tint comes from the pointer's screen position mapped into the box, not from a hover
    // flag. The tests are strict, so a pointer exactly on an edge, such as x = 0, leaves the box
    // untinted.
    const auto pointer = box.getLocalPoint (nullptr, getMouseScreenPosition());
    if (pointer.x > 0 && pointer.x < width && pointer.y > 0 && pointer.y < height)
    {
        g.setColour (juce::Colour (0x4c59516e));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (releaseViolet);
    g.setFont (getComboBoxFont (box));
    g.drawFittedText (box.getText(), 0, 0, width, height, juce::Justification::centred, 5, 0.8f);
}

// Hidden so the default label does not paint over the text that drawComboBox centres itself.
void LookAndFeelLimiter::positionComboBoxText (juce::ComboBox&, juce::Label& label) { label.setVisible (false); }

void LookAndFeelLimiter::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int, float, float, float,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (isBarStyle (style))
    {
        // valueToProportionOfLength follows the slider's skew, so with a mid-point skew the bar is
        // half full at the mid-point value. The clamp keeps the fill inside the slider for values
        // outside the range.
        const auto proportion = std::clamp (slider.valueToProportionOfLength (slider.getValue()), 0.0, 1.0);
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // The fill uses the slider's full height rather than the height passed in, so it also runs
        // under the value box, whose background is transparent for bars.
        g.fillRect (x, y, static_cast<int> (width * proportion), slider.getHeight());
        return;
    }

    if (style != juce::Slider::LinearVertical)
        return;

    // The slider's own coordinates: the bar takes the right third above the value box.
    const auto W = slider.getWidth();
    const auto boxHeight = slider.getTextBoxPosition() == juce::Slider::NoTextBox ? 0 : slider.getTextBoxHeight();
    const auto H = slider.getHeight() - boxHeight;
    // Integer division: a 100-pixel-wide slider gives third = 33 and thirdX = 66, so the bar
    // covers x 66 to 98.
    const auto thirdX = 2 * (W / 3);
    const auto third = W / 3;

    // A radial gradient centred at (W/6, H/2) and reaching 1.4·H, used by both the zero line and
    // the value bar below.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff005e7b), static_cast<float> (W / 6),
                                             static_cast<float> (H / 2), juce::Colour (0xff00d0ce),
                                             static_cast<float> (W / 6), 1.4f * static_cast<float> (H), true));
    // A one-pixel zero line at half the bar's height.
    g.fillRect (thirdX, H / 2 - 1, third, 1);

    const auto value = slider.getValue();
    // Each unit of value fills 5 percent of the half height. With H = 200 and a value of −6,
    // length = 100 × 0.05 × 6 = 30 pixels, drawn downward from the line; positive values grow
    // upward.
    const auto length = static_cast<int> (static_cast<double> (H) / 2.0 * 0.05 * std::abs (value));
    if (value > 0.0)
        g.fillRect (thirdX, H / 2 - length, third, length);
    else
        g.fillRect (thirdX, H / 2, third, length);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.drawRect (
        juce::Rectangle<float> (static_cast<float> (thirdX), 0.0f, static_cast<float> (third), static_cast<float> (H)),
        1.0f);
}

void LookAndFeelLimiter::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    // Two pixels of margin on each side; std::max keeps the size from going negative on tiny
    // components.
    const auto w = static_cast<float> (std::max (0, width - 4));
    const auto h = static_cast<float> (std::max (0, height - 4));
    // The stroke is at most 8 pixels and never more than a quarter of the width. The radius
    // subtracts it so the stroked arc stays inside the area.
    const auto thickness = std::min (8.0f, 0.25f * w);
    const auto radius = (w - thickness) / 2.0f;
    const auto centreX = static_cast<float> (x) + 2.0f + w / 2.0f;
    const auto centreY = static_cast<float> (y) + 2.0f + h / 2.0f;
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::square);

    juce::Path background;
    background.addCentredArc (centreX, centreY, radius, radius, 0.0f, startAngle, endAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (background, stroke);

    // A disabled knob keeps its outline only.
    if (!slider.isEnabled())
        return;

    juce::Path value;
    // The arc runs from the top (2π, the same point as 0 in JUCE's clockwise angles from 12
    // o'clock) to the value's angle, which is interpolated between startAngle and endAngle by
    // sliderPos.
    value.addCentredArc (centreX, centreY, radius, radius, 0.0f, juce::MathConstants<float>::twoPi,
                         startAngle + sliderPos * (endAngle - startAngle), true);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff005e7b), static_cast<float> (y),
                                                       juce::Colour (0xff00d0ce), static_cast<float> (y + height)));
    g.strokePath (value, stroke);
}

juce::Label* LookAndFeelLimiter::createSliderTextBox (juce::Slider& slider)
{
    // Returned as a raw pointer: the slider takes ownership of the label.
    auto* label = new juce::Label();
    label->setJustificationType (juce::Justification::centredLeft);
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setMinimumHorizontalScale (0.1f);

    const auto bar = isBarStyle (slider.getSliderStyle());
    const auto text = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId);

    label->setColour (juce::Label::textColourId, text);
    // Transparent behind bars so the filled bar shows through the value text. While typing, the
    // editor's background keeps a partial alpha for bars and is fully opaque otherwise.
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour (juce::Label::outlineColourId, outline);
    label->setColour (juce::TextEditor::textColourId, text);
    label->setColour (juce::TextEditor::backgroundColourId,
                      background.withAlpha (bar ? static_cast<juce::uint8> (0xb3) : static_cast<juce::uint8> (0xff)));
    label->setColour (juce::TextEditor::outlineColourId, outline);
    label->setColour (juce::TextEditor::highlightColourId, slider.findColour (juce::Slider::textBoxHighlightColourId));
    return label;
}

} // namespace kolu
