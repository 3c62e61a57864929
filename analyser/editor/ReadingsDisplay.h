#pragma once

#include "FallbackValue.h"

#include "controls/ValueIndicatorButton.h"
#include "meter/LoudnessMeter.h"
#include "presets/MeterPreset.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::analyser
{

/** The compliance mark of an integrated-loudness state, 10 x 10 at the origin. */
struct ComplianceMark
{
    juce::Path path;
    juce::Colour colour;
};

/** What the analyser's window reads out: the four value buttons with their held values, the integrated loudness
    with its compliance mark, and the loudness range with its stability note. The window owns these views and lays
    them out; this part gives the labels their looks once and writes texts, units and warning marks on every tick,
    so that the window's frame keeps only layout and timing. [message thread] */
class ReadingsDisplay
{
public:
    /** The window's views this part writes into. */
    struct Views
    {
        ValueIndicatorButton& shortTermButton;
        ValueIndicatorButton& momentaryButton;
        ValueIndicatorButton& truePeakButton;
        ValueIndicatorButton& rmsButton;
        FallbackValue& shortTermValue;
        FallbackValue& momentaryValue;
        FallbackValue& truePeakValue;
        FallbackValue& rmsValue;
        juce::Label& integratedTitleLabel;
        juce::Label& integratedValueLabel;
        juce::Label& integratedDetailLabel;
        juce::Label& integratedUnitLabel;
        juce::Label& rangeTitleLabel;
        juce::Label& loudnessRangeValueLabel;
        juce::Label& loudnessRangeUnitLabel;
        juce::Label& unstableLabel;
        juce::DrawablePath& complianceIndicator;
        juce::DrawableRectangle& loudnessRangeBox;
    };

    /** Binds the views; they may still be under construction. [message thread] */
    explicit ReadingsDisplay (Views views);

    /** Fonts, colours and fixed captions of the labels, and the compliance mark's first colour. [message thread] */
    void style();
    /** How many ticks a held value stays before it falls back. [message thread] */
    void setHoldLengths (int ticks);
    /** The value buttons' names for live or maximum readings. [message thread] */
    void setCaptions (bool maxima);

    /** One tick: while metering, the held values take the meter's newest readings, else they fall back; then every
        reading, unit and mark is written for the chosen preset, live or maximum, relative to its target or absolute.
        [message thread] */
    void update (LoudnessMeter& meter, const MeterWarningPreset& chosen, bool meteringActive, bool maxima,
                 bool relative);

    /** "+" and one decimal above the target, one decimal otherwise. [any thread] */
    static juce::String relativeText (float value, float target);
    /** One decimal. [any thread] */
    static juce::String absoluteText (float value);
    /** The mark of a state (0 above, 1 within, 2 below the tolerances): a green circle within; outside a red circle
        in the relative scale, else a red triangle pointing up (above) or down (below). [any thread] */
    static ComplianceMark complianceMark (int state, bool relative);

private:
    void updateHeldValues (LoudnessMeter& meter, bool meteringActive);
    void updateValueButtons (LoudnessMeter& meter, const WarningSettings& warnings, bool maxima, bool relative,
                             float target);
    void updateCompliance (int state, bool relative);

    Views views;
    int lastComplianceState = -1;
    bool lastComplianceRelative = false;
};

} // namespace kolu::analyser
