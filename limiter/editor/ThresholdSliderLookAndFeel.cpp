/*
 * Draws the threshold slider's vertical style as a 2-pixel track at 40 percent of the width, with
 * a pointer at the slider position. Every other style goes to LookAndFeelOstra unchanged.
 */
#include "ThresholdSliderLookAndFeel.h"

#include <algorithm>

namespace kolu
{

void ThresholdSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeelOstra::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                            slider);
        return;
    }

    const auto offset = 0.4f * static_cast<float> (width);
    const auto trackX = static_cast<float> (x) + offset;

    juce::Path track;
    track.startNewSubPath (trackX, static_cast<float> (y + height));
    track.lineTo (trackX, static_cast<float> (y));
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (track, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    // The pointer sits up to 4 pixels above sliderPos and never above y = 2. With width 20 (offset
    // 8) and sliderPos 100, pointerY = 100 − 2 − 2 = 96.
    const auto pointerY = std::max (2, static_cast<int> (sliderPos - std::min (offset, 2.0f)) - 2);
    drawPointer (g, trackX - 6.0f, static_cast<float> (pointerY), 10.0f,
                 slider.findColour (juce::Slider::thumbColourId), 3);
}

} // namespace kolu
