/*
 * Renders a fixed 217 × 40 transparent image with five gradient bars, the word "Kolu", and the
 * caller's product line beneath it.
 */
#include "display/ProductTitleImage.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{

juce::Image productTitleImage (const juce::String& productLine)
{
    juce::Image image (juce::Image::ARGB, 217, 40, true);
    juce::Graphics g (image);

    // The house mark: five bars, green to true-peak teal, as on every product's title.
    const float heights[] = { 14, 24, 32, 22, 12 };
    for (int i = 0; i < 5; ++i)
    {
        const float h = heights[i];
        // Bars sit at x 2, 8, 14, 20 and 26, 4 wide with 2-pixel gaps, all ending at y 36.
        const float x = 2.0f + 6.0f * static_cast<float> (i);
        g.setGradientFill (
            juce::ColourGradient (HousePalette::truePeakBright, 0.0f, 4.0f, HousePalette::green, 0.0f, 36.0f, false));
        g.fillRoundedRectangle (x, 36.0f - h, 4.0f, h, 1.5f);
    }

    g.setColour (HousePalette::mainText);
    g.setFont (Fonts::OpenSansBold.withHeight (25.0f));
    g.drawText ("Kolu", juce::Rectangle<int> (38, 0, 179, 26), juce::Justification::bottomLeft, false);

    g.setColour (HousePalette::truePeakBright);
    g.setFont (Fonts::OpenSansLight.withHeight (12.0f).withExtraKerningFactor (0.08f));
    g.drawText (productLine, juce::Rectangle<int> (39, 25, 178, 14), juce::Justification::centredLeft, false);
    return image;
}

} // namespace kolu
