/*
 * Runs the framework's usual size and position constraints on a dragged bracket, then pushes its
 * top edge down to minimumTop if it ended up above it.
 */
#include "historygraph/ZoomDraggingBoundsConstrainer.h"

namespace kolu
{

void ZoomDraggingBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                 const juce::Rectangle<int>& previousBounds,
                                                 const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                 bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    // This is applied after the base check so that none of the base's adjustments can move the top
    // back above minimumTop. setY moves the whole rectangle, so the height is kept and the bottom
    // shifts down with it.
    if (bounds.getY() < minimumTop)
        bounds.setY (minimumTop);
}

} // namespace kolu
