#include "controls/IconTextButton.h"

#include <utility>

namespace kolu
{

IconTextButton::IconTextButton (const juce::String& captionToShow, juce::Path iconToShow, juce::Colour foregroundColour)
    : juce::Button (captionToShow), caption (captionToShow), icon (std::move (iconToShow)),
      foreground (foregroundColour)
{
}

IconTextButton::~IconTextButton() = default;

void IconTextButton::paintButton (juce::Graphics& g, bool mouseOver, bool /*buttonDown*/)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (juce::Colour (mouseOver ? hoverBackground : restingBackground));

    g.setColour (foreground);
    if (!icon.isEmpty())
    {
        auto shape = icon;
        shape.applyTransform (
            shape.getTransformToScaleToFit (juce::Rectangle<float> (0.0f, 0.0f, (float) h, (float) h), true));
        g.fillPath (shape);
    }

    // The caption's box ends at the button's edge, so that a caption too long for it shows its ellipsis instead of
    // being cut off by the button's bounds.
    g.setFont ((float) h);
    g.drawText (caption, juce::Rectangle<int> (h + 10, 0, std::max (0, w - h - 10), h), juce::Justification::left,
                true);
}

} // namespace kolu
