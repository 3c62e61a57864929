#pragma once

#include "axes/HorizontalLines.h"
#include "axes/VerticalScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** Adds a plug-in display's level axes over what it holds already: the meters' scale, the graph's scale and the
    dashed level grid laid over graph and meters, in that order. The grid draws violet dashes and bands and its
    reference line in the given colour, and takes no mouse clicks; the scales' labels are drawn once into images.
    [message thread] */
void addLevelAxes (juce::Component& display, VerticalScale& meterScale, VerticalScale& graphScale,
                   HorizontalLines& grid, juce::Colour referenceColour);

} // namespace kolu
