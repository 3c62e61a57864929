#pragma once

#include "display/DraggableIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The export step's overview: a hint over the file icon from which the user drags the normalised file
    out of the program. Its owner sets the icon's file and colour and lets the overview take clicks once
    a normalised file is ready. */
class ExportOverview : public juce::Component
{
public:
    ExportOverview();
    ~ExportOverview() override;

    /** The dragging hand over the lower half, where the icon is. [message thread] */
    void mouseMove (const juce::MouseEvent& event) override;
    /** Starts dragging the icon's file. [message thread] */
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label hintLabel;
    DraggableIcon dragIcon;

private:
    void placeIcon();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportOverview)
};

} // namespace kolu
