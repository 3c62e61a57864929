/*
 * Draws the overview bracket and turns mouse input into moves and resizes. A press on the body
 * starts a ComponentDragger that uses the bracket itself as its bounds constrainer. The child edge
 * resizer covers the whole bracket but is only active in a left and right border one bracket width
 * thick, so the edges resize while the middle drags. The flags userMoved and isDragging set here
 * are read by the owning strip to decide whether the window follows the position.
 */
#include "historygraph/PreviewScope.h"

namespace kolu
{

// The same object is passed as both the component to resize and the constrainer, so edge resizing
// obeys the same limits as dragging.
PreviewScope::PreviewScope() : edgeResizer (this, this)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (edgeResizer);
    // No top or bottom border, so the resizer can only change the width.
    edgeResizer.setBorderThickness (juce::BorderSize<int> (0, bracketWidth, 0, bracketWidth));
    // Four widths fit both end bars and their inward ticks: with a width of 5, the bars cover 0 to
    // 5 and 15 to 20 and the ticks cover 5 to 10 and 10 to 15.
    setMinimumWidth (4 * bracketWidth);
}

void PreviewScope::setBracketWidth (int newBracketWidth)
{
    bracketWidth = newBracketWidth;
    const juce::BorderSize<int> border (0, bracketWidth, 0, bracketWidth);
    // The resizer is only reset and repainted when the thickness really changes.
    if (edgeResizer.getBorderThickness() != border)
    {
        edgeResizer.setBorderThickness (border);
        edgeResizer.repaint();
    }
    setMinimumWidth (4 * bracketWidth);
    repaint();
}

void PreviewScope::mouseDown (const juce::MouseEvent& event)
{
    userMoved = true;
    isDragging = true;
    dragger.startDraggingComponent (this, event);
}

void PreviewScope::mouseDrag (const juce::MouseEvent& event) { dragger.dragComponent (this, event, this); }

void PreviewScope::mouseUp (const juce::MouseEvent&) { isDragging = false; }

void PreviewScope::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // White while an edge is being resized, light blue once the user has placed the bracket, grey
    // while it follows the position.
    if (edgeResizer.isResizing)
        g.setColour (juce::Colours::white);
    else
        g.setColour (userMoved ? juce::Colours::lightblue : juce::Colours::grey);
    g.drawRect (0, 0, width, height, 1);

    if (showHighlight)
    {
        // A faint white wash that fades to transparent at the bottom edge.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 0.0f,
                                                           juce::Colours::transparentWhite, (float) height));
        g.fillRect (getLocalBounds());
    }

    const auto b = bracketWidth;
    g.setColour (juce::Colours::lightblue.withAlpha ((juce::uint8) 0x7f));
    g.fillRect (0, 0, b, height);
    g.fillRect (width - b, 0, b, height);
    // Ticks pointing inwards at the top and bottom of both bars.
    g.fillRect (b, 0, b, b);
    g.fillRect (b, height - b, b, b);
    g.fillRect (width - 2 * b, 0, b, b);
    g.fillRect (width - 2 * b, height - b, b, b);
}

// The resizer spans the whole bracket; its border thickness alone decides which parts of it react.
void PreviewScope::resized() { edgeResizer.setBounds (getLocalBounds()); }

} // namespace kolu
