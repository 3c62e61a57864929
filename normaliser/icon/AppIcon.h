#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kolu
{

/** The normaliser's icon, the artwork the desktop shows too, drawn into a size × size image with a transparent
    surround; an empty image when size is not positive. [message thread] */
juce::Image drawAppIcon (int size);

} // namespace kolu
