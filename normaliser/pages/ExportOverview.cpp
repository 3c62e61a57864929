/*
 * Lays out a white panel with the hint label in the top half and the drag icon below it. The
 * cursor becomes a dragging hand over the lower half, and clicks are passed on to the icon.
 * placeIcon runs from both resized and paint, so the icon always sits at the label's bottom.
 */
#include "ExportOverview.h"

#include "look/Fonts.h"

namespace kolu
{

ExportOverview::ExportOverview()
{
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xff59516e));
    hintLabel.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    hintLabel.setFont (Fonts::OpenSans.withHeight (17.0f));
    hintLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setText ("Drag or select location...", juce::dontSendNotification);
    dragIcon.setFill (juce::Colour (0xff9791ac));
    addAndMakeVisible (hintLabel);
    addAndMakeVisible (dragIcon);
}

ExportOverview::~ExportOverview() = default;

void ExportOverview::placeIcon()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The icon starts one third of the width in, is two thirds of the width wide and half the
    // height tall.
    dragIcon.setBounds (static_cast<int> (w / 3.0f), hintLabel.getBottom(), static_cast<int> (2.0f * (w / 3.0f)),
                        static_cast<int> (h * 0.5f));
}

void ExportOverview::resized()
{
    hintLabel.setBounds (0, 0, getWidth(), getHeight() / 2);
    placeIcon();
}

void ExportOverview::paint (juce::Graphics& g)
{
    // The icon's placement is repeated on every paint, as well as in resized.
    placeIcon();
    g.fillAll (juce::Colours::white);
}

void ExportOverview::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (event.getPosition().y > getHeight() / 2 ? juce::MouseCursor::DraggingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
}

void ExportOverview::mouseDown (const juce::MouseEvent& event)
{
    // The event is converted to the icon's coordinates so that the icon handles it as its own
    // press; a click anywhere on the overview is passed on.
    dragIcon.mouseDown (event.getEventRelativeTo (&dragIcon));
}

} // namespace kolu
