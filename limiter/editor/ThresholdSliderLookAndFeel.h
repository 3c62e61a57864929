#pragma once

#include "look/LookAndFeelOstra.h"

namespace kolu
{

/** The threshold slider's look: a thin vertical track and a small pointer at the threshold's height; every
    other slider style as the house look draws it. */
class ThresholdSliderLookAndFeel : public LookAndFeelOstra
{
public:
    /** [message thread] */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

} // namespace kolu
