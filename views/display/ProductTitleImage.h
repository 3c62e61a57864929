#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu
{

/** A product's title for a Title: the house mark, a small level meter of five bars, and "Kolu" over the product
    line ("LOUDNESS SUITE", "TRUE PEAK LIMITER"), in house colours and fonts on a transparent ground, 217 × 40
    pixels. [message thread] */
juce::Image productTitleImage (const juce::String& productLine);

} // namespace kolu
