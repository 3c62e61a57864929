#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu::limiter
{

/** The limiter's product title for the shared Title component: the house mark and "Kolu" over "TRUE PEAK
    LIMITER", 217 × 40 pixels on a transparent ground, drawn in the house fonts. [message thread] */
juce::Image titleImage();

} // namespace kolu::limiter
