#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The legend tile of one measurement series: its name in the series' colour, its value and unit, a
    colour bar at the left, a background that shows whether the series is drawn, and a small marker that
    tells whether the value is inside the preset's bounds. Clicks are the owner's, as on any button. */
class ValueIndicatorButton : public juce::Button
{
public:
    enum ValueWarning : int
    {
        tooHigh = 0,
        ok = 1,
        tooLow = 2,
        hidden = 3,
        error = 4,
        warning = 5
    };

    ValueIndicatorButton (const juce::String& name, juce::Colour topColour, juce::Colour bottomColour);
    ~ValueIndicatorButton() override;

    /** Whether the series is drawn; only the background shows it. [message thread] */
    void setOn (bool on);

    /** Sets the marker's shape and colour, or hides it; kept and redrawn at every layout. [message thread] */
    void setValueWarning (ValueWarning state);

    ValueWarning getValueWarning() const noexcept { return warningState; }
    bool isMarkerShown() const noexcept { return marker.isVisible() && marker.getParentComponent() == this; }
    const juce::DrawablePath& getMarker() const noexcept { return marker; }
    const juce::DrawableRectangle& getColourBar() const noexcept { return colourBar; }

    void resized() override;

    juce::Label captionLabel;
    juce::Label unitLabel;
    juce::Label valueLabel;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void buildMarker();

    juce::Colour topColour;
    juce::Colour bottomColour;
    juce::DrawableRectangle colourBar;
    bool isOn = false;
    juce::DrawablePath marker;
    juce::Rectangle<int> markerBounds;
    ValueWarning warningState = hidden;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueIndicatorButton)
};

} // namespace kolu
