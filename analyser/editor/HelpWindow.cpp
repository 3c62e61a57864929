/*
 * An overlay that shows one area of a target component sharp over a blurred background. showInfo
 * captures that area and stores it with its text. paint draws the white frame, the picture and the
 * text in the box textBoxFor picks. resized places the Next and Exit buttons 5 pixels from the
 * bottom-right corner.
 */
#include "HelpWindow.h"

#include <algorithm>
#include <utility>

namespace kolu
{

HelpWindow::HelpWindow (juce::Component& targetToShow) : target (targetToShow)
{
    addAndMakeVisible (nextButton);
    addAndMakeVisible (exitButton);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::showInfo (juce::Rectangle<int> areaToShow, juce::String textToShow)
{
    // The picture is of the window without this panel: the panel over it would blur the very part it explains.
    const auto wasVisible = isVisible();
    setVisible (false);
    snapshot = target.createComponentSnapshot (areaToShow, false, 1.0f);
    // The earlier visibility is restored before show(), so the overlay's own show step starts from
    // the state it was in.
    setVisible (wasVisible);

    area = areaToShow;
    text = std::move (textToShow);
    show();
    repaint();
}

juce::Rectangle<int> HelpWindow::textBoxFor (juce::Rectangle<int> area, int panelWidth, int panelHeight)
{
    // For example, an area spanning 0 to 40 has centre 20: right becomes 70, left is clamped from
    // -30 to 0, and the box spans 0 to 100.
    const auto width = std::max (area.getWidth(), 100);
    const auto right = std::min (area.getCentreX() + width / 2, panelWidth);
    const auto left = std::max (right - width, 0);
    // An area whose top is above 31 leaves little room over it, so the text goes 5 pixels below
    // it. Otherwise the text fills from the panel's top down to 10 pixels above the area.
    if (area.getY() < 31)
        return { left, area.getBottom() + 5, width, panelHeight - area.getBottom() };
    return { left, 0, width, area.getY() - 10 };
}

void HelpWindow::paint (juce::Graphics& g)
{
    fillBackground (g);

    g.setColour (juce::Colours::white);
    g.drawRect (area.expanded (5), 1);

    // An invalid snapshot is skipped, but the frame and text are still drawn.
    if (snapshot.isValid())
        g.drawImage (snapshot, area.toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto box = textBoxFor (area, getWidth(), getHeight());
    const auto below = area.getY() < 31;
    g.setColour (juce::Colours::white);
    // The text is fitted to at most 4 lines and may be squeezed horizontally to 80 percent before
    // it is cut.
    g.drawFittedText (text, box, below ? juce::Justification::centredTop : juce::Justification::centredBottom, 4, 0.8f);
}

void HelpWindow::resized()
{
    // The base class resizes first, before the buttons are placed over it.
    BlurBackgroundComponent::resized();
    const auto w = getWidth();
    const auto h = getHeight();
    nextButton.setBounds (w - 150, h - 30, 70, 25);
    exitButton.setBounds (w - 75, h - 30, 70, 25);
}

} // namespace kolu
