/*
 * Draws a meter's loudness history with its scale, grid and hover line, and beside it a column
 * showing integrated loudness, its deviation from the preset's target, the loudness range and one
 * toggle button per measure. A 50 ms timer drives everything. Each tick, update builds a
 * RefreshKey from the meter's atomics and history indices, and refreshes texts, units, warnings
 * and the state indicator only when that key has changed. The pointer position then decides
 * whether the hover line and the scale's level read-out are shown. The scaling converter is shared
 * with the scale and the history view, and its change listener redraws the grid lines.
 */
#include "Visualization.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"
#include "presets/PresetTexts.h"

#include <cmath>
#include <mutex>

namespace kolu
{
namespace
{
// Translucent white for the one-pixel hover line.
const juce::Colour hoverLineColour{ 0x64ffffff };
// Width of the read-out column at the right edge; resized puts its left edge at getWidth() minus
// this, e.g. 690 on an 800-wide page.
constexpr int columnWidth = 110;

// Whether a span list holds a span, read under the list's own lock.
bool hasSpans (MarkedAreaList& list)
{
    const std::lock_guard lock (list.mutex);
    return !list.areas.empty();
}

// Warning before error list of the same measure: the order every reader of the meter keeps.
std::pair<bool, bool> hasWarningsAndErrors (MarkedAreaList& warnings, MarkedAreaList& errors)
{
    // The two locks are always taken warning first, then error; a reader that took them in the
    // opposite order while holding one could deadlock with this one.
    const std::lock_guard warningLock (warnings.mutex);
    const std::lock_guard errorLock (errors.mutex);
    return { !warnings.areas.empty(), !errors.areas.empty() };
}

void setRectangle (juce::DrawableRectangle& rectangle, float left, float top, float right, float bottom)
{
    // Turns edge coordinates into the parallelogram a DrawableRectangle takes; e.g. (10, 100, 660,
    // 101) gives a 650 x 1 strip.
    rectangle.setRectangle (
        juce::Parallelogram<float> (juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)));
}

void setOutline (juce::DrawableRectangle& rectangle, juce::Colour fill)
{
    // Every framed box shares the palette's one-pixel frame stroke; only the fill differs.
    rectangle.setStrokeFill (HousePalette::frame);
    rectangle.setStrokeThickness (1.0f);
    rectangle.setFill (fill);
}

// What a reading without a value yet (an empty history, a loudness not measured: infinite) shows.
const juce::String noValueYet = juce::String::fromUTF8 ("\xe2\x80\x93"); // en dash

// Shows one decimal place, e.g. -23.04 becomes "-23.0"; infinities and NaN show the dash instead.
juce::String describeValue (float value) { return std::isfinite (value) ? juce::String (value, 1) : noValueYet; }
} // namespace

bool Visualization::RefreshKey::operator== (const RefreshKey& other) const noexcept
{
    // Keys are equal only when they come from the same meter object and every loaded value and
    // history index matches, so a change in any history's last index counts as a change.
    return meter == other.meter && integratedLoudness == other.integratedLoudness &&
           loudnessRange == other.loudnessRange && loudnessRangeStable == other.loudnessRangeStable &&
           integratedLoudnessState == other.integratedLoudnessState &&
           std::equal (std::begin (lastIndices), std::end (lastIndices), std::begin (other.lastIndices));
}

Visualization::Visualization (const std::unique_ptr<LoudnessMeter>& meterOwner)
    : Visualization (meterSourceOf (meterOwner))
{
}

// The converter must be created before the scale and the history view, which are built from it;
// this works only because scalingConverter, and meter for the history view, are declared before
// them.
Visualization::Visualization (MeterSource meterSource)
    : scalingConverter (std::make_shared<ScalingValueConverter> (75.3f, 50.0f)), meter (std::move (meterSource)),
      verticalScale (scalingConverter), historyView (scalingConverter, meter),
      shortTermButton ("Short Term", juce::Colour (0xff00e87c), juce::Colour (0xff00907e)),
      truePeakButton ("True Peak", juce::Colour (0xff00d0ce), juce::Colour (0xff005e7b)),
      momentaryButton ("Momentary", juce::Colour (0xffbfed6d), juce::Colour (0xff729b23)),
      rmsButton ("RMS", juce::Colour (0xffac80ce), juce::Colour (0xff5b3499))
{
    historyView.graphTop = 100;

    truePeakButton.captionLabel.setText ("Max True Peak", juce::dontSendNotification);
    rmsButton.captionLabel.setText ("Max RMS", juce::dontSendNotification);
    shortTermButton.captionLabel.setText ("Max Short Term", juce::dontSendNotification);
    momentaryButton.captionLabel.setText ("Max Momentary", juce::dontSendNotification);

    for (auto* button : { &shortTermButton, &truePeakButton, &rmsButton, &momentaryButton })
        addAndMakeVisible (button);
    // Red until the first refresh picks a colour from the integrated loudness state.
    stateIndicator.setFill (HousePalette::red);
    stateIndicator.setStrokeFill (HousePalette::red);
    stateIndicator.setStrokeThickness (0.0f);
    addAndMakeVisible (stateIndicator);
    // Clicks toggle the matching graph and hovering emphasises it; see buttonClicked and
    // buttonStateChanged.
    for (auto* button : { &shortTermButton, &truePeakButton, &rmsButton, &momentaryButton })
        button->addListener (this);

    // The grid lies over the graph, the hover line over the grid.
    addAndMakeVisible (historyView);
    addAndMakeVisible (verticalScale);
    addAndMakeVisible (horizontalLines);
    // Hidden until the timer finds the pointer over the graph.
    addChildComponent (hoverLine);

    // Marked opaque because paint fills the whole area, so nothing behind the page needs drawing.
    setOpaque (true);
    // Redraws the grid lines whenever the scale changes; updateVerticalScale does nothing while
    // there is no meter.
    scalingConverter->AddVerticalScalingChangedListener ([this] { updateVerticalScale(); });

    horizontalLines.lineColour = juce::Colour (0x7f59516e);
    horizontalLines.referenceColour = juce::Colour (0x23e0dfe4);
    horizontalLines.dashed = false;

    // A default size until the parent lays the page out; the history gradient below is sized from
    // this 800 x 500.
    setBounds (0, 0, 800, 500);

    styleLabel (integratedCaption, Fonts::OpenSans.withHeight (12.0f), juce::Colour (0xccffffff),
                juce::Justification::topLeft);
    styleLabel (rangeCaption, Fonts::OpenSans.withHeight (12.0f), juce::Colours::white,
                rangeCaption.getJustificationType());
    styleLabel (integratedUnitLabel, Fonts::OpenSans.withHeight (12.0f), HousePalette::unitText,
                juce::Justification::left);
    styleLabel (rangeUnitLabel, Fonts::OpenSans.withHeight (12.0f), HousePalette::unitText,
                juce::Justification::topLeft);
    styleLabel (unstableLabel, Fonts::OpenSans.withHeight (12.0f), juce::Colour (0xffffe151),
                juce::Justification::left);
    styleLabel (rangeValueLabel, Fonts::OpenSans.withHeight (30.0f), juce::Colours::white,
                juce::Justification::centred);
    styleLabel (integratedValueLabel, Fonts::OpenSansLight.withHeight (40.0f), juce::Colours::white,
                juce::Justification::centred);
    styleLabel (deviationLabel, Fonts::OpenSans.withHeight (14.0f), juce::Colours::white, juce::Justification::topLeft);
    integratedCaption.setText ("Integrated Loudness", juce::dontSendNotification);
    rangeCaption.setText ("Range", juce::dontSendNotification);
    unstableLabel.setText ("(unstable)", juce::dontSendNotification);

    setOutline (integratedFrame, juce::Colours::transparentBlack);
    setOutline (deviationFrame, juce::Colours::transparentBlack);
    setOutline (rangeBox, juce::Colours::black);

    // The range box lies behind the range texts.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &integratedCaption, &integratedUnitLabel, &integratedValueLabel, &deviationLabel, &integratedFrame,
             &deviationFrame, &rangeBox, &rangeCaption, &rangeUnitLabel, &rangeValueLabel })
        addAndMakeVisible (child);
    // Shown only when a refresh finds the loudness range unstable.
    addChildComponent (unstableLabel);

    // Sized from the bounds set above and not rebuilt in resized, so the gradient keeps spanning
    // 800 x 500 after any resize.
    historyView.backgroundGradient =
        juce::ColourGradient (juce::Colour (0xff080016), 0.0f, 0.0f, juce::Colour (0xff23183e), (float) getWidth(),
                              (float) getHeight(), false);
    // Ticks every 50 ms; update skips unchanged meter states, so idle ticks only track the
    // pointer.
    startTimer (50);
}

Visualization::~Visualization()
{
    // Stopped first so no tick runs while the button listeners are being removed.
    stopTimer();
    for (auto* button : { &shortTermButton, &truePeakButton, &rmsButton, &momentaryButton })
        button->removeListener (this);
}

void Visualization::styleLabel (juce::Label& label, juce::Font font, juce::Colour colour,
                                juce::Justification justification)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

void Visualization::paint (juce::Graphics& g) { g.fillAll (HousePalette::violet); }

void Visualization::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto x = w - columnWidth;

    // Leaves 150 pixels right of the graph: the scale sits at w - 140, 20 wide, and the column at
    // w - 110.
    historyView.setBounds (10, 10, w - 150, h - 20);
    historyView.setVisible (true);
    historyView.setOpaque (false);

    verticalScale.setOpaque (false);
    verticalScale.setBounds (w - 140, 100, 20, h - 120);
    verticalScale.repaint();

    // Until the first refresh the reference line marks -23, the usual target.
    horizontalLines.setLines (verticalScale.getVisibileNumberYValues(),
                              (1.0f - scalingConverter->GetFloatFromLufs (-23.0f)) *
                                  (float) horizontalLines.getHeight());
    horizontalLines.setBounds (10, 100, w - 150, h - 120);
    horizontalLines.bandWidth = w - 20;

    integratedCaption.setBounds (x, 13, 100, 12);
    integratedValueLabel.setBounds (x, 22, 95, 50);
    // Rotated a quarter turn anticlockwise so the unit reads upward; setBounds is then given
    // coordinates in the rotated frame. With an 800-wide page, the value label's bottom is 72, so
    // the box at (-64, 775) lands at x 775, from y 34 to 64.
    integratedUnitLabel.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    integratedUnitLabel.setBounds (8 - integratedValueLabel.getBottom(), w - 25, 30, 12);

    setOutline (integratedFrame, juce::Colours::transparentBlack);
    setOutline (deviationFrame, juce::Colours::transparentBlack);
    setOutline (rangeBox, juce::Colours::black);

    // Frame from y 10 to 65 around the integrated caption and value; its bottom anchors every
    // element below it.
    setRectangle (integratedFrame, (float) x, 10.0f, (float) (w - 10), 65.0f);
    const auto frameBottom = (float) integratedFrame.getBottom();
    setRectangle (deviationFrame, (float) x, frameBottom - 0.5f, (float) x + 70.0f, frameBottom + 14.5f);
    // The indicator's path is built at its own bounds, so it is positioned by a transform rather
    // than by rebuilt coordinates.
    stateIndicator.setTransform (juce::AffineTransform::translation ((float) x + 6.0f, frameBottom + 2.0f));
    deviationLabel.setBounds (x + 14, (int) frameBottom, 100, 15);
    // Everything below this point is laid out from the deviation label's bottom.
    const auto d = deviationLabel.getBottom();

    rangeCaption.setBounds (x, d + 12, 100, 12);
    unstableLabel.setBounds (x + 30, d + 10, 100, 12);
    rangeValueLabel.setBounds (x - 5, d + 19, 90, 50);
    setRectangle (rangeBox, (float) x, (float) (d + 10), (float) x + 99.5f, (float) (d + 60));
    const auto boxBottom = rangeBox.getBottom();
    rangeUnitLabel.setBounds (x + 65, d + 43, 100, 12);

    // The four measure buttons stack in 50-pixel steps below the range box.
    truePeakButton.setBounds (x, boxBottom + 10, 100, 50);
    shortTermButton.setBounds (x, boxBottom + 60, 100, 50);
    momentaryButton.setBounds (x, boxBottom + 110, 100, 50);
    rmsButton.setBounds (x, boxBottom + 160, 100, 50);

    repaint();
}

std::optional<juce::Point<int>> Visualization::getPointerPosition() const
{
    // Passing true makes the check include child components, so a pointer over the graph or a
    // label still counts.
    if (!isMouseOver (true))
        return std::nullopt;
    return getMouseXYRelative();
}

void Visualization::timerCallback()
{
    update();

    const auto pointer = getPointerPosition();
    // Only the area below the scale's top and left of its right edge counts: the graph and the
    // scale, not the read-out column.
    const bool hovering =
        pointer.has_value() && pointer->y > verticalScale.getY() && pointer->x < verticalScale.getRight();

    // The level read-out marks the preset's target, so it needs a meter; without one the pointer shows nothing.
    const auto m = hovering ? meter() : nullptr;
    if (m != nullptr)
    {
        verticalScale.showMouseLevel = true;
        verticalScale.repaint();
        hoverLine.setFill (hoverLineColour);
        setRectangle (hoverLine, 10.0f, (float) pointer->y, (float) (historyView.getWidth() + 10),
                      (float) pointer->y + 1.0f);
        hoverLine.setVisible (true);
        verticalScale.updateScale (m->preset.TargetIntegratedLoudness);
        // Returning here skips the hide branch below.
        return;
    }

    // Repaints only on the change from shown to hidden, not on every idle tick.
    if (verticalScale.showMouseLevel)
    {
        verticalScale.showMouseLevel = false;
        verticalScale.repaint();
    }
    hoverLine.setVisible (false);
}

Visualization::RefreshKey Visualization::keyOf (const LoudnessMeter& m) noexcept
{
    RefreshKey key;
    key.meter = &m;
    key.integratedLoudness = m.integratedLoudness.load();
    key.loudnessRange = m.loudnessRange.load();
    key.loudnessRangeStable = m.loudnessRangeStable.load();
    key.integratedLoudnessState = m.integratedLoudnessState.load();
    // The slot order here (momentary, short term, true peak, RMS) is used only to compare keys; it
    // differs from the order of historyView.graphVisible.
    key.lastIndices[0] = m.momentaryHistory.getLastIndex();
    key.lastIndices[1] = m.shortTermHistory.getLastIndex();
    key.lastIndices[2] = m.truePeakHistory.getLastIndex();
    key.lastIndices[3] = m.rmsHistory.getLastIndex();
    return key;
}

void Visualization::update()
{
    const auto m = meter();
    if (m == nullptr)
        return;

    const auto key = keyOf (*m);
    // An unchanged key means the texts already match, so nothing is redrawn; a different meter
    // object always makes the key differ, even with equal values.
    if (lastKey.has_value() && *lastKey == key)
        return;
    lastKey = key;
    lastIntegratedLoudness = key.integratedLoudness;
    refresh (*m);
}

void Visualization::refresh (LoudnessMeter& m)
{
    // Copied once so the target and both units below all come from the same preset value.
    auto preset = m.preset;
    const auto target = preset.TargetIntegratedLoudness;
    verticalScale.updateScale (target);
    // Moves the reference line to the new target.
    updateVerticalScale();

    updateSeriesButtons (m);
    updateStateIndicator (m.integratedLoudnessState.load());

    // Darker fill than the black set at construction, once there is a meter to show.
    setOutline (rangeBox, juce::Colour (0xff1f152e));
    rangeValueLabel.setText (describeValue (m.loudnessRange.load()), juce::dontSendNotification);
    unstableLabel.setVisible (!m.loudnessRangeStable.load());

    const auto relativeUnit = getLoudnessUnit (preset);
    const auto fullScaleUnit = getFullScaleLoudnessUnit (preset);
    rangeUnitLabel.setText (relativeUnit, juce::dontSendNotification);
    integratedUnitLabel.setText (fullScaleUnit, juce::dontSendNotification);
    shortTermButton.unitLabel.setText (fullScaleUnit, juce::dontSendNotification);
    momentaryButton.unitLabel.setText (fullScaleUnit, juce::dontSendNotification);
    // True peak and RMS units are fixed texts; only the loudness measures follow the preset's
    // units.
    truePeakButton.unitLabel.setText ("dbTP", juce::dontSendNotification);
    rmsButton.unitLabel.setText ("dbFS", juce::dontSendNotification);

    const auto integrated = m.integratedLoudness.load();
    integratedValueLabel.setText (describeValue (integrated), juce::dontSendNotification);
    // This is infinite until the loudness is measured, and the label then shows the dash. For
    // example, -20.0 against a target of -23.0 shows "+3.0" followed by the relative unit; a
    // negative value carries its own minus sign.
    const auto deviation = integrated - target;
    deviationLabel.setText (std::isfinite (deviation)
                                ? (deviation > 0.0f ? "+" : "") + juce::String (deviation, 1) + " " + relativeUnit
                                : noValueYet,
                            juce::dontSendNotification);
}

void Visualization::updateSeriesButtons (LoudnessMeter& m)
{
    using Warning = ValueIndicatorButton::ValueWarning;
    const auto& bounds = m.warningSettings;

    const auto showMaximum = [] (ValueIndicatorButton& button, float maximum)
    { button.valueLabel.setText (describeValue (maximum), juce::dontSendNotification); };

    // An empty history has no maximum (it reads as infinity): nothing to show, and nothing to warn about.
    const auto momentaryMax = m.momentaryHistory.GetMaxValue();
    showMaximum (momentaryButton, momentaryMax);
    const bool momentaryWarnings = hasSpans (m.momentaryWarnings);
    // The bounds take precedence over recorded spans; e.g. a maximum of -8 against a
    // MaxMomentaryLoudness of -10 gives tooHigh whether or not spans exist.
    momentaryButton.setValueWarning (!std::isfinite (momentaryMax)                ? Warning::hidden
                                     : momentaryMax > bounds.MaxMomentaryLoudness ? Warning::tooHigh
                                     : momentaryMax < bounds.MinMomentaryLoudness ? Warning::tooLow
                                     : momentaryWarnings                          ? Warning::warning
                                                                                  : Warning::hidden);

    const auto shortTermMax = m.shortTermHistory.GetMaxValue();
    showMaximum (shortTermButton, shortTermMax);
    // For short term, error spans rank above the bounds; momentary and RMS have no error list to
    // check.
    const auto [shortTermWarnings, shortTermErrors] = hasWarningsAndErrors (m.shortTermWarnings, m.shortTermErrors);
    shortTermButton.setValueWarning (!std::isfinite (shortTermMax)                ? Warning::hidden
                                     : shortTermErrors                            ? Warning::error
                                     : shortTermMax > bounds.MaxShortTermLoudness ? Warning::tooHigh
                                     : shortTermMax < bounds.MinShortTermLoudness ? Warning::tooLow
                                     : shortTermWarnings                          ? Warning::warning
                                                                                  : Warning::hidden);

    // True peak is judged by its spans alone; its maximum is shown but never compared with bounds.
    showMaximum (truePeakButton, m.truePeakHistory.GetMaxValue());
    const auto [truePeakWarnings, truePeakErrors] = hasWarningsAndErrors (m.truePeakWarnings, m.truePeakErrors);
    truePeakButton.setValueWarning (truePeakErrors     ? Warning::error
                                    : truePeakWarnings ? Warning::warning
                                                       : Warning::hidden);

    const auto rmsMax = m.rmsHistory.GetMaxValue();
    showMaximum (rmsButton, rmsMax);
    const bool rmsWarnings = hasSpans (m.rmsWarnings);
    rmsButton.setValueWarning (!std::isfinite (rmsMax)  ? Warning::hidden
                               : rmsMax > bounds.MaxRMS ? Warning::tooHigh
                               : rmsMax < bounds.MinRMS ? Warning::tooLow
                               : rmsWarnings            ? Warning::warning
                                                        : Warning::hidden);
}

void Visualization::updateStateIndicator (int state)
{
    // The shape is built where the drawable's own bounds are: an empty box at the origin until the first
    // triangle, 10 x 10 from then on.
    const auto bounds = stateIndicator.getDrawableBounds();
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto size = bounds.getWidth();

    juce::Path shape;
    juce::Colour colour = HousePalette::red;
    // State 1 gives a green circle, 0 a red triangle pointing up, and any other value a red
    // triangle pointing down.
    if (state == 1)
    {
        colour = HousePalette::green;
        shape.addEllipse (x, y, size, size);
    }
    else if (state == 0)
    {
        shape.addTriangle (x, y + 10.0f, x + 5.0f, y, x + 10.0f, y + 10.0f);
    }
    else
    {
        shape.addTriangle (x, y, x + 5.0f, y + 10.0f, x + 10.0f, y);
    }
    stateIndicator.setFill (colour);
    // The deviation text takes the same colour as the indicator.
    deviationLabel.setColour (juce::Label::textColourId, colour);
    stateIndicator.setPath (shape);
}

void Visualization::updateVerticalScale()
{
    // A scale drag before the first analysis has no preset to take the target from.
    const auto m = meter();
    if (m == nullptr)
        return;
    // For example, a converter value of 0.75 on a 380-pixel grid puts the line at y 95.
    const auto referenceY = (1.0f - scalingConverter->GetFloatFromLufs (m->preset.TargetIntegratedLoudness)) *
                            (float) horizontalLines.getHeight();
    horizontalLines.setLines (verticalScale.getVisibileNumberYValues(), referenceY);
}

void Visualization::buttonClicked (juce::Button* button)
{
    // The history view toggles the named graph; the buttons below are then set from its visibility
    // flags, so each one mirrors the view rather than toggling itself.
    if (button == &shortTermButton)
        historyView.clickedButton ("shortterm");
    else if (button == &truePeakButton)
        historyView.clickedButton ("truepeak");
    else if (button == &momentaryButton)
        historyView.clickedButton ("momentary");
    else if (button == &rmsButton)
        historyView.clickedButton ("rms");

    // graphVisible's order is short term, momentary, true peak, RMS.
    shortTermButton.setOn (historyView.graphVisible[0]);
    momentaryButton.setOn (historyView.graphVisible[1]);
    truePeakButton.setOn (historyView.graphVisible[2]);
    rmsButton.setOn (historyView.graphVisible[3]);
}

void Visualization::buttonStateChanged (juce::Button* button)
{
    // Only the hover state emphasises; pressing the button leaves buttonOver and so ends the
    // emphasis.
    const bool over = button->getState() == juce::Button::buttonOver;
    if (button == &shortTermButton)
        historyView.emphasise ("shortterm", over);
    else if (button == &truePeakButton)
        historyView.emphasise ("truepeak", over);
    else if (button == &momentaryButton)
        historyView.emphasise ("momentary", over);
    else if (button == &rmsButton)
        historyView.emphasise ("rms", over);
}

} // namespace kolu
