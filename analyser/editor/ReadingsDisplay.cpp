/*
 * Writes a loudness meter's readings into views the window owns: style runs once, and update runs
 * on every tick. update first moves the four held values forward or lets them decay. It then
 * builds each value tile's text and warning mark from those held values or the history maxima,
 * followed by the compliance mark, the range and the integrated readouts. The meter's marked-area
 * lists are read under their own mutexes. The only state kept between ticks is the last compliance
 * state and scale, which lets an unchanged mark skip rebuilding.
 */
#include "ReadingsDisplay.h"

#include "EditorLook.h"
#include "EmptyReading.h"
#include "Visualization.h"

#include "look/Fonts.h"
#include "look/HousePalette.h"
#include "presets/PresetTexts.h"

#include <limits>

namespace kolu::analyser
{
namespace
{
// Takes the list's own mutex just for the emptiness check; the guard releases it on return.
bool isEmpty (MarkedAreaList& list)
{
    std::lock_guard lock (list.mutex);
    return list.areas.empty();
}
} // namespace

// Only stores the references and reads or writes nothing through them, which is why the views may
// still be under construction.
ReadingsDisplay::ReadingsDisplay (Views viewsToWrite) : views (viewsToWrite) {}

void ReadingsDisplay::style()
{
    views.complianceIndicator.setFill (alertColour);
    views.complianceIndicator.setStrokeFill (alertColour);
    // A zero stroke thickness leaves the mark drawn by its fill alone.
    views.complianceIndicator.setStrokeThickness (0.0f);

    const auto white = juce::Colours::white;
    styleLabel (views.integratedValueLabel, Fonts::OpenSansLight.withHeight (60.0f), white,
                juce::Justification::centred);
    styleLabel (views.integratedDetailLabel, Fonts::OpenSans.withHeight (15.0f), white, juce::Justification::topLeft);
    styleLabel (views.loudnessRangeValueLabel, Fonts::OpenSans.withHeight (35.0f), white, juce::Justification::centred);
    styleLabel (views.integratedTitleLabel, Fonts::OpenSans.withHeight (15.0f), white.withAlpha (0.8f),
                juce::Justification::left);
    // Passes the label's current justification back, so only its font and colour change.
    styleLabel (views.rangeTitleLabel, Fonts::OpenSans.withHeight (12.0f), white,
                views.rangeTitleLabel.getJustificationType());
    styleLabel (views.integratedUnitLabel, Fonts::OpenSans.withHeight (12.0f), unitColour, juce::Justification::left);
    styleLabel (views.loudnessRangeUnitLabel, Fonts::OpenSans.withHeight (12.0f), unitColour,
                juce::Justification::topLeft);
    styleLabel (views.unstableLabel, Fonts::OpenSans.withHeight (12.0f), HousePalette::yellow,
                juce::Justification::left);
    views.integratedTitleLabel.setText ("Integrated Loudness", juce::dontSendNotification);
    views.rangeTitleLabel.setText ("Range", juce::dontSendNotification);
    views.unstableLabel.setText ("(unstable)", juce::dontSendNotification);
}

void ReadingsDisplay::setHoldLengths (int ticks)
{
    for (auto* value : { &views.truePeakValue, &views.momentaryValue, &views.shortTermValue, &views.rmsValue })
        value->setHoldLength (ticks);
}

void ReadingsDisplay::setCaptions (bool maxima)
{
    // Example: with maxima the true peak caption reads "Max True Peak", otherwise "True Peak".
    const auto prefix = juce::String (maxima ? "Max " : "");
    views.truePeakButton.captionLabel.setText (prefix + "True Peak", juce::dontSendNotification);
    views.rmsButton.captionLabel.setText (prefix + "RMS", juce::dontSendNotification);
    views.shortTermButton.captionLabel.setText (prefix + "Short Term", juce::dontSendNotification);
    views.momentaryButton.captionLabel.setText (prefix + "Momentary", juce::dontSendNotification);
}

juce::String ReadingsDisplay::relativeText (float value, float target)
{
    // The sign test runs on the unrounded difference. Against a target of -23, -21.5 gives "+1.5",
    // -24.2 gives "-1.2", exactly -23 gives "0.0", and -22.96 gives "+0.0".
    const auto difference = value - target;
    return difference > 0.0f ? "+" + juce::String (difference, 1) : juce::String (difference, 1);
}

juce::String ReadingsDisplay::absoluteText (float value) { return juce::String (value, 1); }

void ReadingsDisplay::update (LoudnessMeter& m, const MeterWarningPreset& chosen, bool meteringActive, bool maxima,
                              bool relative)
{
    auto preset = chosen.preset;
    const auto target = preset.TargetIntegratedLoudness;
    // Must come first, because updateValueButtons reads heldValue both for the tiles and for the
    // true-peak judgement.
    updateHeldValues (m, meteringActive);
    updateValueButtons (m, chosen.warnings, maxima, relative, target);
    updateCompliance (m.integratedLoudnessState.load(), relative);

    views.loudnessRangeValueLabel.setText (EmptyReading::rangeText (m.loudnessRange.load()),
                                           juce::dontSendNotification);
    views.unstableLabel.setVisible (!m.loudnessRangeStable.load());

    // The range always carries the relative unit. The integrated, short-term and momentary units
    // follow the scale, while true peak and RMS keep fixed units because their tiles always read
    // in full scale.
    const auto relativeUnit = getLoudnessUnit (preset);
    const auto fullScaleUnit = getFullScaleLoudnessUnit (preset);
    views.loudnessRangeUnitLabel.setText (relativeUnit, juce::dontSendNotification);
    const auto& unit = relative ? relativeUnit : fullScaleUnit;
    views.integratedUnitLabel.setText (unit, juce::dontSendNotification);
    views.shortTermButton.unitLabel.setText (unit, juce::dontSendNotification);
    views.momentaryButton.unitLabel.setText (unit, juce::dontSendNotification);
    views.truePeakButton.unitLabel.setText ("dbTP", juce::dontSendNotification);
    views.rmsButton.unitLabel.setText ("dbFS", juce::dontSendNotification);

    const auto integrated = m.integratedLoudness.load();
    // The two integrated labels swap roles. With a target of -23 and a reading of -20, relative
    // shows "+3.0" large with "-20.0" and the full-scale unit as detail. Absolute shows "-20.0"
    // large with "+3.0" and the relative unit as detail.
    if (relative)
    {
        views.integratedDetailLabel.setText (absoluteText (integrated) + " " + fullScaleUnit,
                                             juce::dontSendNotification);
        views.integratedValueLabel.setText (relativeText (integrated, target), juce::dontSendNotification);
    }
    else
    {
        views.integratedDetailLabel.setText (relativeText (integrated, target) + " " + relativeUnit,
                                             juce::dontSendNotification);
        views.integratedValueLabel.setText (absoluteText (integrated), juce::dontSendNotification);
    }
}

void ReadingsDisplay::updateHeldValues (LoudnessMeter& m, bool meteringActive)
{
    // Without metering nothing is read from the meter; each held value only decays.
    if (!meteringActive)
    {
        for (auto* value : { &views.truePeakValue, &views.rmsValue, &views.momentaryValue, &views.shortTermValue })
            value->decay();
        return;
    }
    // Momentary, short-term and RMS update from their histories at the meter's current position,
    // together with the highest display value. True peak takes no history here and only holds its
    // highest display value.
    const auto positionMs = m.getCurrentPositionInMs();
    views.momentaryValue.updateFromHistory (m.momentaryHistory, positionMs,
                                            Visualization::highestOf (m.momentaryDisplay, m.momentaryDisplayMutex));
    views.shortTermValue.updateFromHistory (m.shortTermHistory, positionMs,
                                            Visualization::highestOf (m.shortTermDisplay, m.shortTermDisplayMutex));
    views.truePeakValue.hold (Visualization::highestOf (m.truePeakDisplay, m.truePeakDisplayMutex));
    views.rmsValue.updateFromHistory (m.rmsHistory, positionMs,
                                      Visualization::highestOf (m.rmsDisplay, m.rmsDisplayMutex));
}

void ReadingsDisplay::updateValueButtons (LoudnessMeter& m, const WarningSettings& warnings, bool maxima, bool relative,
                                          float target)
{
    // An infinite lower bound for true peak means its tile is never too low.
    constexpr auto noBound = std::numeric_limits<float>::infinity();
    // A tile marks an error span first, then a value beyond its bounds, then a warning span. Loudness reads relative
    // to the target in the relative scale; true peak and RMS always read in full scale. True peak is judged by its
    // held value even where the tile shows the maximum.
    struct Tile
    {
        ValueIndicatorButton& button;
        float shown;
        // The value checked against the bounds; it differs from shown only for true peak when
        // maxima are displayed.
        float judged;
        float maximum;
        float minimum;
        // Null for momentary and RMS, which have no error spans, so those tiles never get the
        // error mark.
        MarkedAreaList* errors;
        MarkedAreaList& warnings;
        bool loudness;
    };
    // With maxima the value is the history's highest, otherwise the held value that
    // updateHeldValues just set.
    const auto shown = [maxima] (const SectorisedHistoryVector& history, const FallbackValue& held)
    { return maxima ? EmptyReading::maximumOf (history) : held.heldValue; };
    const auto momentary = shown (m.momentaryHistory, views.momentaryValue);
    const auto shortTerm = shown (m.shortTermHistory, views.shortTermValue);
    const auto rms = shown (m.rmsHistory, views.rmsValue);
    const Tile tiles[] = {
        { views.momentaryButton, momentary, momentary, warnings.MaxMomentaryLoudness, warnings.MinMomentaryLoudness,
          nullptr, m.momentaryWarnings, true },
        { views.shortTermButton, shortTerm, shortTerm, warnings.MaxShortTermLoudness, warnings.MinShortTermLoudness,
          &m.shortTermErrors, m.shortTermWarnings, true },
        { views.truePeakButton, shown (m.truePeakHistory, views.truePeakValue), views.truePeakValue.heldValue,
          warnings.MaxTruePeak, -noBound, &m.truePeakErrors, m.truePeakWarnings, false },
        { views.rmsButton, rms, rms, warnings.MaxRMS, warnings.MinRMS, nullptr, m.rmsWarnings, false },
    };
    for (const auto& tile : tiles)
    {
        const auto text = tile.loudness && relative ? relativeText (tile.shown, target) : absoluteText (tile.shown);
        tile.button.valueLabel.setText (text, juce::dontSendNotification);
        // The first match wins. With no error spans, a maximum of -10 and a judged -8 give tooHigh
        // even if warning spans exist. A NaN judged value fails both comparisons and falls through
        // to the warning check.
        tile.button.setValueWarning (tile.errors != nullptr && !isEmpty (*tile.errors) ? ValueIndicatorButton::error
                                     : tile.judged > tile.maximum                      ? ValueIndicatorButton::tooHigh
                                     : tile.judged < tile.minimum                      ? ValueIndicatorButton::tooLow
                                     : !isEmpty (tile.warnings)                        ? ValueIndicatorButton::warning
                                                                                       : ValueIndicatorButton::hidden);
    }
}

ComplianceMark ReadingsDisplay::complianceMark (int state, bool relative)
{
    // Starts with an empty path in the alert colour; only state 1 switches to the compliance
    // colour.
    ComplianceMark mark{ {}, alertColour };
    if (state == 1)
    {
        mark.path.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        mark.colour = complianceColour;
    }
    else if (relative)
        mark.path.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    else if (state == 0)
        mark.path.addTriangle (0.0f, 10.0f, 5.0f, 0.0f, 10.0f, 10.0f);
    else
        mark.path.addTriangle (0.0f, 0.0f, 5.0f, 10.0f, 10.0f, 0.0f);
    return mark;
}

void ReadingsDisplay::updateCompliance (int state, bool relative)
{
    // Every mark is 10 wide, the compliant circle too; the path is rebuilt only when the mark changes.
    if (state == lastComplianceState && relative == lastComplianceRelative)
        return;
    // The starting value of -1 differs from each of the states 0 to 2, so the first call always
    // builds a mark.
    lastComplianceState = state;
    lastComplianceRelative = relative;

    const auto [mark, colour] = complianceMark (state, relative);
    views.complianceIndicator.setFill (colour);
    views.complianceIndicator.setStrokeFill (colour);
    // The integrated detail text takes the mark's colour as well, so it reads in the compliance
    // colour within tolerance and the alert colour outside.
    views.integratedDetailLabel.setColour (juce::Label::textColourId, colour);
    views.complianceIndicator.setPath (mark);
    // Sets the range box's frame again, at its own current bounds, each time the mark changes.
    setFrame (views.loudnessRangeBox, views.loudnessRangeBox.getRectangle().getBoundingBox(), boxFill);
}

} // namespace kolu::analyser
