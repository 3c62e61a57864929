#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu::analyser
{

/** The analyser's product title, "Kolu" over "LOUDNESS SUITE" beside the house's small level-meter mark, in house
    colours on a transparent ground, 217 × 40 pixels like the other products' titles. Put it into a Title's
    titleImage. [message thread] */
juce::Image suiteTitleImage();

} // namespace kolu::analyser
