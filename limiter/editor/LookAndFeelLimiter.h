#pragma once

#include "look/LookAndFeelOstra.h"

namespace kolu
{

/** The look of the limiter editor's own controls: a bipolar bar for the pre-gain slider and a knob while it is
    pressed, flat bars for the release sliders, the release curve's name centred without frame or arrow, and a
    letter toggle for automatic release. Everything else is the house look. Message thread only. */
class LookAndFeelLimiter : public LookAndFeelOstra
{
public:
    /** A square with its letter: grey on the background when off, light grey on violet when on. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The selected text in violet, centred, tinted while the pointer is inside. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Hides the box's own label: drawComboBox draws the text. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Bars: filled from the left to the value's proportion. Vertical: the pre-gain's bipolar bar in the right
        third, ±20 dB filling half the height. Other styles: nothing. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** The pre-gain knob: an outline arc and a value arc that grows from the top. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;

    /** A value box in the slider's text-box colours; translucent behind bar styles. */
    juce::Label* createSliderTextBox (juce::Slider&) override;
};

} // namespace kolu
