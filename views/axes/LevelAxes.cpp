#include "axes/LevelAxes.h"

namespace kolu
{

void addLevelAxes (juce::Component& display, VerticalScale& meterScale, VerticalScale& graphScale,
                   HorizontalLines& grid, juce::Colour referenceColour)
{
    // The grid's own dashes, bands and full-width reference line, in the house's violet.
    grid.lineColour = juce::Colour (0x7f59516e);
    grid.referenceColour = referenceColour;
    grid.setInterceptsMouseClicks (false, false);

    display.addAndMakeVisible (meterScale);
    display.addAndMakeVisible (graphScale);
    display.addAndMakeVisible (grid);

    // The scales' labels do not move between ticks: drawn once, they are copied where the pointer's level line or a
    // bar beside them repaints. The grid over graph and meters stays unbuffered: a few plain rectangles cost less
    // than blending a transparent image the size of the display on every tick.
    for (auto* scale : { &meterScale, &graphScale })
        scale->setBufferedToImage (true);
}

} // namespace kolu
