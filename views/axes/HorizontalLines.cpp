/*
 * Paints a level grid from the y positions that setLines stores. Translucent bands run from the
 * left edge across every second gap between lines. Short dashes sit at the right edge for each
 * line that is not close to the reference. The reference itself is drawn either as a full-width
 * line or as dashes. Positions that are not finite or are far off any screen are skipped.
 */
#include "axes/HorizontalLines.h"

#include <cmath>

namespace kolu
{
namespace
{
// Lines are drawn on whole pixels; positions beyond any screen come only from corrupt input.
bool isDrawable (float y) noexcept { return std::isfinite (y) && std::abs (y) < 1.0e6f; }
} // namespace

HorizontalLines::HorizontalLines() { setInterceptsMouseClicks (false, false); }

void HorizontalLines::setLines (const std::vector<float>& lineYs, float referenceLineY)
{
    lines = lineYs;
    referenceY = referenceLineY;
    repaint();
}

void HorizontalLines::paint (juce::Graphics& g)
{
    // Bands need a positive width and at least one pair of lines; band tops and heights are
    // truncated to whole pixels.
    if (!bandsHidden && bandWidth > 0 && lines.size() >= 2)
    {
        g.setColour (lineColour.withAlpha (static_cast<juce::uint8> (0x33)));
        // Every second gap between two lines; an odd last line has no partner and starts no band.
        for (std::size_t k = 0; k + 1 < lines.size(); k += 2)
            if (isDrawable (lines[k]) && isDrawable (lines[k + 1]))
            {
                const auto top = static_cast<int> (lines[k]);
                g.fillRect (0, top, bandWidth, static_cast<int> (lines[k + 1]) - top);
            }
    }

    g.setColour (lineColour);
    for (const auto y : lines)
        if (isDrawable (y) && std::abs (y - referenceY) > 10.0f)
            drawDashes (g, y);

    if (drawReferenceLine)
    {
        // A reference at y 0 or above the top is not drawn as a full line.
        if (referenceY > 0.0f && isDrawable (referenceY) && getWidth() >= 1)
        {
            g.setColour (referenceColour);
            g.fillRect (0, static_cast<int> (referenceY), getWidth(), 1);
        }
    }
    else if (isDrawable (referenceY))
        drawDashes (g, referenceY);
}

void HorizontalLines::drawDashes (juce::Graphics& g, float y) const
{
    if (!dashed || dashCount <= 0)
        return;
    const auto top = static_cast<int> (y);
    for (int k = 0; k < dashCount; ++k)
    {
        // Dashes are laid leftwards from the right edge, dashLength + dashGap apart; with the
        // defaults and width 200, they cover 185–200, 160–175, 135–150 and 110–125.
        const auto right = getWidth() - k * (dashLength + dashGap);
        if (right <= 0)
            break;
        g.fillRect (right - dashLength, top, dashLength, 1);
    }
}

} // namespace kolu
