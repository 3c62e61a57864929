#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kolu
{

/** The level grid laid over a graph and its meters at the label positions of a VerticalScale: dashes at the
    right edge, shaded bands between every second pair of lines, and a reference line. Takes no mouse clicks. */
class HorizontalLines : public juce::Component
{
public:
    /** [message thread] */
    HorizontalLines();

    /** Stores the grid lines' y positions and the reference line's y, and repaints. [message thread] */
    void setLines (const std::vector<float>& lineYs, float referenceLineY);

    void paint (juce::Graphics&) override;

    juce::Colour lineColour{ juce::Colours::transparentBlack }; // dashes, and at 20 % alpha the bands
    juce::Colour referenceColour{ juce::Colours::transparentBlack };
    std::vector<float> lines;
    float referenceY = 0.0f;
    bool bandsHidden = false;
    int bandWidth = 0; // from the left edge
    bool dashed = true;
    bool drawReferenceLine = true; // a full-width line instead of dashes
    int dashLength = 15;
    int dashCount = 4;
    int dashGap = 10;

private:
    void drawDashes (juce::Graphics&, float y) const;
};

} // namespace kolu
