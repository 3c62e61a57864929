#pragma once

#include "graph/GraphPath.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace kolu
{

/** One series of the overview strip above a history graph. */
struct GraphInfo
{
    std::shared_ptr<GraphPath> graphPath;
    std::function<float()> getRecentMaximum; // the highest of the meter's newest display values of the measure
    juce::Colour topColour;                  // the two ends of the vertical gradient the series is drawn with
    juce::Colour bottomColour;
    bool isFilled = false; // copied into the path's isFilled before each computation
};

} // namespace kolu
