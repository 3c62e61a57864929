#pragma once

#include "icons/Icons.h"
#include "look/HousePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::analyser
{

// The analyser window's colours by role.
inline const juce::Colour frameColour = HousePalette::frame;      // outlines, icons at rest
inline const juce::Colour hoverColour = HousePalette::mainText;   // icons under the pointer or pressed
inline const juce::Colour boxFill = HousePalette::darkViolet;     // inside the range and limiter boxes
inline const juce::Colour unitColour = HousePalette::unitText;    // units beside the readings
inline const juce::Colour alertColour = HousePalette::red;        // outside the tolerances
inline const juce::Colour complianceColour = HousePalette::green; // within the tolerances

/** Gives a header button one of the house icons. [message thread] */
void setIcon (juce::ShapeButton& button, Icons::Icon icon);

/** Outlines a box of the window with a one-pixel frame over a fill. [message thread] */
void setFrame (juce::DrawableRectangle& box, juce::Rectangle<float> area, juce::Colour fill);

/** A label's font, text colour and alignment in one call. [message thread] */
void styleLabel (juce::Label& label, juce::Font font, juce::Colour colour, juce::Justification justification);

} // namespace kolu::analyser
