/*
 * Paints the side help button as a filled circle with a centred question mark, drawn brighter
 * while the pointer is over it.
 */
#include "SideHelpButton.h"

namespace kolu
{

SideHelpButton::SideHelpButton() : juce::Button ("side help") {}

SideHelpButton::~SideHelpButton() = default;

void SideHelpButton::paintButton (juce::Graphics& g, bool mouseOver, bool /*buttonDown*/)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    auto colour = juce::Colour (0xff5a5a5a);
    if (mouseOver)
        colour = colour.withMultipliedBrightness (1.5f);
    g.setColour (colour);
    // The circle's diameter is the width, so on a button taller than it is wide the circle sits at
    // the top, while the "?" is centred over the full height.
    g.fillEllipse (0.0f, 0.0f, w, w);
    g.setColour (juce::Colours::white);
    g.setFont (11.0f);
    g.drawText ("?", juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, false);
}

} // namespace kolu
