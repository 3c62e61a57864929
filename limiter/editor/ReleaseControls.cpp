/*
 * Configures the limiter window's release controls. They are held by reference in ReleaseControls,
 * so each function can change the widgets through a const struct. styleReleaseControls sets
 * ranges, styles and looks once and installs the text rules. installReleaseTextRules can run again
 * after the parameter attachments replace those texts. applyReleaseLayout swaps which slider shows
 * its value box when the automatic release is toggled.
 */
#include "ReleaseControls.h"

#include "look/HousePalette.h"

namespace kolu::limiter
{
namespace
{
juce::String releaseTimeText (double value)
{
    // 250 gives "250ms"; 1500 gives 1500 × 0.001 = "1.5s".
    if (value < 1000.0)
        return juce::String (value, 0) + "ms";
    return juce::String (value * 0.001, 1) + "s";
}

// Two decimals below 1 and one from 1 up: 0.5 gives "X0.50", 2 gives "X2.0".
juce::String reactivityText (double value) { return "X" + juce::String (value, value < 1.0 ? 2 : 1); }
} // namespace

juce::String preGainText (double value) { return juce::String (value, 1) + "dB"; }

void installReleaseTextRules (const ReleaseControls& controls)
{
    controls.time.textFromValueFunction = releaseTimeText;
    // JUCE works the skew out from the current range, so this must follow setRange. Here it puts
    // 500 ms at the middle of the 1 to 5000 ms travel.
    controls.time.setSkewFactorFromMidPoint (500.0);
    // Rewrites the shown value text with the new function now rather than at the next change.
    controls.time.updateText();
    controls.reactivity.textFromValueFunction = reactivityText;
    controls.reactivity.setSkewFactorFromMidPoint (1.0);
    controls.reactivity.updateText();
}

void styleReleaseControls (const ReleaseControls& controls, const juce::StringArray& curveNames,
                           juce::LookAndFeel& look)
{
    auto& time = controls.time;
    auto& reactivity = controls.reactivity;
    time.setVelocityBasedMode (true);
    time.setRange (1.0, 5000.0, 1.0);
    time.setSliderStyle (juce::Slider::LinearBar);
    time.setLookAndFeel (&look);
    time.setTooltip ("Release Time");

    reactivity.setVelocityBasedMode (true);
    reactivity.setRange (0.1, 10.0, 0.01);
    reactivity.setSliderStyle (juce::Slider::LinearBar);
    reactivity.setLookAndFeel (&look);
    reactivity.setTooltip ("Auto Release Reactivity");
    installReleaseTextRules (controls);
    // A new range from the attachment would bring back its own texts and a linear scale.
    time.onValueChange = [&time]
    {
        time.textFromValueFunction = releaseTimeText;
        time.setSkewFactorFromMidPoint (500.0);
    };
    reactivity.onValueChange = [&reactivity]
    {
        reactivity.textFromValueFunction = reactivityText;
        reactivity.setSkewFactorFromMidPoint (1.0);
    };

    controls.automatic.setButtonText ("A");
    controls.automatic.setTooltip ("Auto Release Time");
    controls.automatic.setLookAndFeel (&look);

    // Item IDs start at 1 because a ComboBox treats ID 0 as no selection; the first curve name
    // gets ID 1.
    controls.curve.addItemList (curveNames, 1);
    controls.curve.setLookAndFeel (&look);
    controls.curve.setTooltip ("Release Curve");

    controls.bracket.setStrokeFill (HousePalette::frame);
    controls.bracket.setStrokeThickness (1.0f);
    controls.bracket.setFill (juce::Colours::transparentWhite);
    // Clicks pass through the bracket to the controls it surrounds.
    controls.bracket.setInterceptsMouseClicks (false, false);
}

void applyReleaseLayout (const ReleaseControls& controls, bool automatic)
{
    auto& time = controls.time;
    auto& reactivity = controls.reactivity;
    if (automatic)
    {
        time.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The text box is given the slider's whole width and height, so the value text spans the
        // bar. toFront(false) raises the slider without taking the keyboard focus.
        reactivity.setTextBoxStyle (juce::Slider::TextBoxAbove, false, reactivity.getWidth(), reactivity.getHeight());
        reactivity.setVisible (true);
        reactivity.toFront (false);
        reactivity.setColour (juce::Slider::trackColourId, juce::Colour (0xb35b3499));
        time.setColour (juce::Slider::trackColourId, HousePalette::rmsBright);
    }
    else
    {
        time.setTextBoxStyle (juce::Slider::TextBoxAbove, false, time.getWidth(), time.getHeight());
        time.toFront (false);
        time.setColour (juce::Slider::trackColourId, HousePalette::rmsDark);
        // Manual mode leaves only the time slider visible, with its value box back.
        reactivity.setVisible (false);
    }
}

} // namespace kolu::limiter
