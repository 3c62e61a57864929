#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The dark violet house look: the framework's V4 look with the house colours, Open Sans as the typeface of
    every font without one of its own, and its own button, combo box and vertical slider drawing.

    Each window, page or panel that wants it owns an instance and installs it on itself; it removes it again
    first thing in its destructor. */
class LookAndFeelOstra : public juce::LookAndFeel_V4
{
public:
    /** [message thread] */
    LookAndFeelOstra();
    ~LookAndFeelOstra() override;

    /** Open Sans Regular for every font, whatever its name or style. [message thread] */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** A translucent grey body with a square frame; the colour the button asks for is not used.
        [message thread] */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    /** The framework's caption layout; a caption of exactly "-" or "+" is drawn 30 pixels high. [message thread] */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    /** A framed box, highlighted while the pointer is strictly inside it, with a chevron in boxes wider than
        60 pixels. [message thread] */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    /** Open Sans at 12 pixels. [message thread] */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The house drawing for vertical one- and two-value sliders; every other style is the framework's.
        [message thread] */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** Nothing: a tab bar shows no line or shadow behind its front tab. [message thread] */
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int width, int height) override;

protected:
    /** The pointer's position on the screen, in whole pixels; tests replace it, as a headless run has no
        pointer. [message thread] */
    virtual juce::Point<int> getMouseScreenPosition() const;

private:
    void drawVerticalSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                             float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&);

    juce::Typeface::Ptr typeface;
};

} // namespace kolu
