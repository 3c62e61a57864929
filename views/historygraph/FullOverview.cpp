/*
 * Draws a strip that maps the whole history, from 0 to maxTransportPositionMs, across its width.
 * It shows content and quiet runs as a centred bar, warning and then error spans over that bar, a
 * one-pixel line at the current position, and an outline of the span the graph shows. It holds the
 * overviewScope bracket as a child. A click outside the bracket recentres it on the pointer, flags
 * it as moved by the user and sets wasClicked. Nothing is painted until the history has a length,
 * the strip has a width and a content test is set.
 */
#include "historygraph/FullOverview.h"

#include "historygraph/ContentRuns.h"
#include "historygraph/SpanBars.h"

#include <algorithm>

namespace kolu
{

namespace
{
const juce::Colour contentColour{ 0xff39a20c };
const juce::Colour quietColour{ 0xff59516e };
} // namespace

FullOverview::FullOverview()
{
    // The bracket starts out following, as the strip's does: pinned from the start, a history played in real
    // time (no jumps) would keep the strip on its first 30 minutes while the window moves on past it.
    overviewScope.userMoved = false;
    overviewScope.setBracketWidth (2);
    addAndMakeVisible (overviewScope);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

// Zero until both a width and a history length exist, which paint treats as nothing to draw. With
// 600000 ms over 600 pixels, one pixel is 1000 ms.
double FullOverview::msPerPixel() const noexcept
{
    return getWidth() > 0 ? static_cast<double> (maxTransportPositionMs) / getWidth() : 0.0;
}

void FullOverview::mouseDown (const juce::MouseEvent& event)
{
    const auto x = event.getEventRelativeTo (this).x;
    if (x >= overviewScope.getX() && x < overviewScope.getRight())
        return;
    overviewScope.userMoved = true;
    const auto left = std::max (0, x - overviewScope.getWidth() / 2);
    // Centred on the pointer and held at 0 on the left. setBoundsForComponent applies the limits
    // set in resized. A click at x 10 with a 60-pixel bracket puts the bracket at 0.
    overviewScope.setBoundsForComponent (&overviewScope, overviewScope.getBounds().withX (left), false, false, false,
                                         false);
    wasClicked = true;
}

void FullOverview::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto p = msPerPixel();
    if (width <= 0 || p <= 0.0 || !hasContent)
        return;

    const auto barTop = (getHeight() - barHeight) / 2.0f;
    for (const auto& run : ContentRuns::walk (maxTransportPositionMs, width, hasContent))
    {
        g.setColour (run.hasContent ? contentColour : quietColour);
        const auto left = static_cast<float> (run.startMs / p);
        g.fillRect (left, barTop, static_cast<float> (run.endMs / p) - left, barHeight);
    }

    // Errors are painted after warnings, so they cover them where both fall.
    if (warningAreas != nullptr)
        paintWarningAreas (g, *warningAreas, juce::Colour (0xffffe151));
    if (errorAreas != nullptr)
        paintWarningAreas (g, *errorAreas, juce::Colour (0xffd92343));

    g.setColour (quietColour);
    // Held at width - 1 so the line stays visible when the position is at the very end.
    const auto positionX = std::min (static_cast<double> (width - 1), currentPositionMs / p);
    g.fillRect (static_cast<float> (positionX), 0.0f, 1.0f, static_cast<float> (getHeight()));

    if (viewEndMs > viewStartMs)
        g.drawRect (static_cast<float> (viewStartMs / p), 1.0f, static_cast<float> ((viewEndMs - viewStartMs) / p),
                    static_cast<float> (getHeight() - 2), 1.0f);
}

void FullOverview::paintWarningAreas (juce::Graphics& g, const std::list<MarkedArea>& areas, juce::Colour colour)
{
    const auto p = msPerPixel();
    const auto sampleRate = getSampleRate ? static_cast<double> (getSampleRate()) : 0.0;
    g.setColour (colour);
    const auto barTop = (getHeight() - barHeight) / 2.0f;
    for (const auto& span : SpanBars::mergeCloseSpans (areas, SpanBars::samplesForPixels (1.0, p, sampleRate)))
        if (const auto bar = SpanBars::stripBar (span, sampleRate, 0, p, 3.0, getWidth()))
            g.fillRect (static_cast<float> (bar->left), barTop, static_cast<float> (bar->width), barHeight);
}

void FullOverview::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (width > overviewScope.getMinimumWidth() && height > overviewScope.getMinimumHeight())
    {
        overviewScope.setMaximumSize (width, height);
        // On-screen amounts larger than any strip keep the bracket wholly inside it.
        overviewScope.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
        overviewScope.minimumTop = 0;
    }
}

} // namespace kolu
