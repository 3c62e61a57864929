/*
 * Draws a legend tile as a button: three labels, a gradient bar and a drawable marker sit over a
 * background that paintButton fills by hover and on state. The child parts ignore clicks, so every
 * press goes to the button itself. setValueWarning stores the state and buildMarker turns it into
 * a path. resized sets the marker square and rebuilds the path, so the marker follows the tile's
 * size in whichever order the two are called.
 */
#include "controls/ValueIndicatorButton.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"

namespace kolu
{

namespace
{
const juce::Colour unitColour{ 0xff8e899c };
const juce::Colour tileBody{ 0xff808080 };
// Background alphas: hover outranks on, and on outranks off.
constexpr juce::uint8 indicatorHoverAlpha = 0x66;
constexpr juce::uint8 onAlpha = 0x33;
constexpr juce::uint8 offAlpha = 0x19;
constexpr int barInset = 5;
constexpr int barWidth = 3;
} // namespace

ValueIndicatorButton::ValueIndicatorButton (const juce::String& name, juce::Colour top, juce::Colour bottom)
    : juce::Button ("Rounded"), topColour (top), bottomColour (bottom)
{
    addAndMakeVisible (unitLabel);
    addAndMakeVisible (valueLabel);
    addAndMakeVisible (captionLabel);
    addAndMakeVisible (colourBar);

    unitLabel.setFont (Fonts::OpenSans.withHeight (12.0f));
    unitLabel.setColour (juce::Label::textColourId, unitColour);
    unitLabel.setJustificationType (juce::Justification::left);

    valueLabel.setFont (Fonts::OpenSans.withHeight (27.0f));
    valueLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    valueLabel.setJustificationType (juce::Justification::centred);

    captionLabel.setFont (Fonts::OpenSans.withHeight (14.0f));
    captionLabel.setColour (juce::Label::textColourId, topColour);
    captionLabel.setText (name, juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::left);

    // Clicks on the texts and the bar are clicks on the tile.
    for (auto* part :
         std::initializer_list<juce::Component*>{ &unitLabel, &valueLabel, &captionLabel, &colourBar, &marker })
        part->setInterceptsMouseClicks (false, false);

    setValueWarning (hidden);
}

ValueIndicatorButton::~ValueIndicatorButton() = default;

void ValueIndicatorButton::setOn (bool on)
{
    isOn = on;
    repaint();
}

void ValueIndicatorButton::setValueWarning (ValueWarning state)
{
    // Windows set the mark on every display tick: the same mark again is left alone, so nothing repaints.
    if (state == warningState)
        return;
    warningState = state;
    buildMarker();
}

void ValueIndicatorButton::buildMarker()
{
    if (warningState == hidden)
    {
        marker.setVisible (false);
        return;
    }

    // Before the first layout there is no square to draw in yet; resized() builds the shape then.
    const auto x = static_cast<float> (markerBounds.getX());
    const auto y = static_cast<float> (markerBounds.getY());
    const auto w = static_cast<float> (markerBounds.getWidth());
    const auto h = static_cast<float> (markerBounds.getHeight());
    // Half the width in whole pixels, so a 7-pixel square gives m = 3 and the triangles span 6
    // pixels, one less than the circles.
    const auto m = static_cast<float> (markerBounds.getWidth() / 2);

    juce::Path shape;
    juce::Colour fill;
    switch (warningState)
    {
        case tooHigh:
            // Apex at the top, pointing up; tooLow below mirrors it to point down.
            shape.addTriangle (x, y + h, x + m, y, x + 2 * m, y + h);
            fill = HousePalette::yellow;
            break;
        case tooLow:
            shape.addTriangle (x, y, x + m, y + h, x + 2 * m, y);
            fill = HousePalette::yellow;
            break;
        case ok:
            // Circles use the width for both axes, so they stay round even if the square were not.
            shape.addEllipse (x, y, w, w);
            fill = HousePalette::green;
            break;
        case error:
            shape.addEllipse (x, y, w, w);
            fill = HousePalette::red;
            break;
        case warning:
            shape.addEllipse (x, y, w, w);
            fill = HousePalette::yellow;
            break;
        case hidden:
        default:
            break;
    }

    marker.setPath (shape);
    // A default Colour is transparent, so a state with no case leaves the previous fill in place.
    if (!fill.isTransparent())
        marker.setFill (fill);
    // The marker becomes a child the first time it is shown; addChildComponent keeps it hidden
    // until setVisible below.
    if (marker.getParentComponent() != this)
        addChildComponent (marker);
    marker.setVisible (true);
}

void ValueIndicatorButton::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // At a height of 10 or less the bar has no length rather than running upwards.
    const auto barTop = static_cast<float> (barInset);
    // For example, a height of 60 gives a bar from y 5 to 55, 3 pixels wide at the left edge.
    const auto barBottom = static_cast<float> (std::max (barInset, h - barInset));
    const juce::Parallelogram<float> bar ({ 0.0f, barTop }, { static_cast<float> (barWidth), barTop },
                                          { 0.0f, barBottom });
    // The gradient is set only when the bar moved, so a layout at the same height sets no new
    // fill.
    if (colourBar.getRectangle() != bar)
    {
        colourBar.setRectangle (bar);
        colourBar.setFill (juce::ColourGradient (topColour, 0.0f, barTop, bottomColour, 0.0f, barBottom, false));
    }

    captionLabel.setBounds (4, 1, w - 3, 15);
    // A width of 100 puts the marker square at x 85, y 6, 7 by 7, to the right of the value label,
    // which ends at x 70.
    markerBounds = { w - 15, 6, 7, 7 };
    valueLabel.setBounds (8, 14, w - 38, h - 15);
    unitLabel.setBounds (w - 35, 18, 35, h - 15);

    // Rebuilt here because the shape is drawn in markerBounds, which only this method sets.
    buildMarker();
}

void ValueIndicatorButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto alpha = isOver() ? indicatorHoverAlpha : isOn ? onAlpha : offAlpha;
    g.setColour (tileBody.withAlpha (alpha));
    // The fill starts at y 2 and leaves a 2-pixel strip at the top unpainted.
    g.fillRect (0, 2, getWidth(), getHeight() - 2);
}

} // namespace kolu
