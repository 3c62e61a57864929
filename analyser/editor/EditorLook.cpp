/*
 * Applies the analyser window's shared colours and house icons to JUCE widgets, so buttons, box
 * frames and labels are styled the same way everywhere.
 */
#include "EditorLook.h"

namespace kolu::analyser
{

void setIcon (juce::ShapeButton& button, Icons::Icon icon)
{
    // The arguments keep the button's current size, keep the icon's proportions and draw a drop
    // shadow.
    button.setShape (Icons::getPath (icon), false, true, true);
}

void setFrame (juce::DrawableRectangle& box, juce::Rectangle<float> area, juce::Colour fill)
{
    box.setRectangle (juce::Parallelogram<float> (area));
    box.setStrokeFill (frameColour);
    box.setFill (fill);
    box.setStrokeThickness (1.0f);
}

void styleLabel (juce::Label& label, juce::Font font, juce::Colour colour, juce::Justification justification)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

} // namespace kolu::analyser
