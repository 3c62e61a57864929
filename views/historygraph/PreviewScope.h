#pragma once

#include "historygraph/ZoomDraggingBoundsConstrainer.h"
#include "historygraph/ZoomDraggingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The bracket over an overview: dragged whole it moves the window, its edges resize it. It is its own bounds
    constrainer, which its owner sets up so that the bracket stays inside the strip. */
class PreviewScope : public juce::Component, public ZoomDraggingBoundsConstrainer
{
public:
    /** [message thread] */
    PreviewScope();

    /** Width of the bracket marks and of the resizable edges; the bracket is at least four of them wide.
        [message thread] */
    void setBracketWidth (int newBracketWidth);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool userMoved = false;  // the user placed the bracket; it stays until the position jumps or is caught up
    bool isDragging = false; // the whole bracket is being dragged
    juce::ComponentDragger dragger;
    ZoomDraggingComponent edgeResizer;
    int bracketWidth = 5;
    bool showHighlight = false;
};

} // namespace kolu
