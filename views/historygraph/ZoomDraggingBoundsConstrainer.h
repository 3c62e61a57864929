#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The framework's bounds check plus a lowest allowed top edge, which keeps the strip's bracket below the full
    overview above it. */
class ZoomDraggingBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** [message thread] */
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    int minimumTop = 0;
};

} // namespace kolu
