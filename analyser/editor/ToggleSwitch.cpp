/*
 * Paints the switch in one of two layouts, chosen by captionsOutside, from its size, toggle state
 * and hover.
 */
#include "editor/ToggleSwitch.h"

namespace kolu
{

void ToggleSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool on = getToggleState();
    const auto frameColour = shouldDrawButtonAsHighlighted ? highlightColour : normalColour;
    // The knob is 4 px shorter than the height, leaving 2 px above and below it. A corner of h / 2
    // rounds the frame's ends into a pill.
    const auto knobSize = static_cast<float> (h - 4);
    const auto corner = static_cast<float> (h / 2);

    if (!captionsOutside)
    {
        g.setColour (frameColour);
        g.drawRoundedRectangle (juce::Rectangle<int> (0, 0, w, h).toFloat(), corner, 1.0f);
        g.setFont (juce::Font (static_cast<float> (h) / 1.2f));
        if (on)
        {
            // When on, the knob ends 2 px inside the frame: it starts at x = w + 2 - h and is h -
            // 4 wide, so it ends at w - 2.
            g.fillEllipse (static_cast<float> (w + 2 - h), 2.0f, knobSize, knobSize);
            g.drawText (onCaption, juce::Rectangle<int> (2, 0, w - h - 3, h), juce::Justification::centred, true);
        }
        else
        {
            g.fillEllipse (2.0f, 2.0f, knobSize, knobSize);
            g.drawText (offCaption, juce::Rectangle<int> (h, 0, w - h - 3, h), juce::Justification::centred, true);
        }
        return;
    }

    // The small pill is centred. For example, w 100 and h 20 give pillWidth 38 and x0 31.
    const int pillWidth = 2 * h - 2;
    const int x0 = (w - pillWidth) / 2;
    const auto accentColour = shouldDrawButtonAsHighlighted ? highlightColour : activeColour;

    g.setFont (juce::Font (13.0f));
    g.setColour (frameColour);
    g.drawRoundedRectangle (juce::Rectangle<int> (x0 - 2, 0, pillWidth, h).toFloat(), corner, 1.0f);

    // Each caption takes the accent colour only in its own state, so the off caption is accented
    // while off.
    g.setColour (on ? frameColour : accentColour);
    g.drawText (offCaption, juce::Rectangle<int> (0, 0, x0 - 4, h), juce::Justification::centred, true);

    g.setColour (on ? accentColour : frameColour);
    g.fillEllipse (static_cast<float> (on ? x0 + h - 2 : x0), 2.0f, knobSize, knobSize);

    g.setColour (on ? accentColour : frameColour);
    g.drawText (onCaption, juce::Rectangle<int> (x0 + 2 + pillWidth, 0, x0 - 4, h), juce::Justification::centredLeft,
                true);
}

} // namespace kolu
