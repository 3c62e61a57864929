/*
 * Paints the error panel over its blurred background: a 400-pixel middle band, the red title 20
 * pixels below the band's top, and the message with the report request beneath it.
 */
#include "panels/ErrorWindow.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{

namespace
{
constexpr int errorBandHeight = 400;
constexpr int textLeft = 100;
} // namespace

ErrorWindow::ErrorWindow() = default;

ErrorWindow::~ErrorWindow() = default;

void ErrorWindow::paint (juce::Graphics& g)
{
    fillBackground (g);

    const int bandTop = fillMiddleBand (g, errorBandHeight);

    const int titleTop = bandTop + 20;
    g.setColour (HousePalette::red);
    g.setFont (Fonts::OpenSansBold.withHeight (35.0f));
    g.drawText (title, juce::Rectangle<int> (0, titleTop, getWidth(), 40), juce::Justification::centred, true);

    g.setFont (Fonts::OpenSans.withHeight (15.0f));
    // The first baseline sits 100 pixels below the title's top; lines wrap at the panel's right
    // edge.
    g.drawMultiLineText (message + reportRequest, textLeft, titleTop + 100, getWidth() - textLeft,
                         juce::Justification::left);
}

} // namespace kolu
