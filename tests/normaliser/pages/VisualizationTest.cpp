/*
 * Checks the loudness read-out view against meters built by FedMeter, with its timers stopped so
 * that nothing changes until a test calls update or a timerCallback. Each test either writes
 * results straight into the meter with setResults or feeds constant programme values. It then
 * reads labels, warning states, colours, shapes, bounds and pixels. PointedVisualization takes the
 * pointer position from a field, so hovering depends only on what the test stores there. The view
 * reaches its meter through a unique_ptr it refers to or through a callable it asks, and tests
 * reassign both to check that the view follows.
 */
#include "Visualization.h"

#include "historygraph/FedMeter.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::test::visualization_test
{
namespace
{
// Negated, it is the integrated loudness shared by all three updates of the refresh test, so any
// refresh there must come from the meter or the range.
constexpr float infinity = std::numeric_limits<float>::infinity();
using Warning = ValueIndicatorButton::ValueWarning;

// A view whose pointer is wherever the test puts it, and whose timers the test drives.
class PointedVisualization : public Visualization
{
public:
    // The unique_ptr is taken by reference and must outlive the view; the refresh test reassigns
    // it and expects the new meter on the next update.
    explicit PointedVisualization (const std::unique_ptr<LoudnessMeter>& owner) : Visualization (owner)
    {
        // A running timer could refresh the view between two assertions; with all three stopped,
        // every refresh is an explicit call.
        stopTimers();
    }
    explicit PointedVisualization (MeterSource source) : Visualization (std::move (source)) { stopTimers(); }

    std::optional<juce::Point<int>> pointer;

protected:
    std::optional<juce::Point<int>> getPointerPosition() const override { return pointer; }

private:
    void stopTimers()
    {
        stopTimer();
        historyView.stopTimer();
        historyView.previewSection.stopTimer();
    }
};

// Returns the same values at every position; SeriesMarkers reads -23.0 momentary, -6.0 true peak
// and -30.0 RMS back from them.
ProgrammeValues steadyProgramme (unsigned long long) { return { -23.0f, -23.0f, -6.0f, -30.0f, 0.0f }; }

MeterPreset ebuPreset()
{
    MeterPreset preset;
    preset.Name = "EBU";
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    preset.MaxTruePeak = -1.0f;
    return preset;
}

// Bypasses measurement, so the view shows exactly these values; StateMarks shows what states 0, 1
// and 2 draw.
void setResults (LoudnessMeter& m, float integrated, int state, float range, bool stable)
{
    m.integratedLoudness = integrated;
    m.integratedLoudnessState = state;
    m.loudnessRange = range;
    m.loudnessRangeStable = stable;
}

// Appends one span under the list's mutex; the span letters in SeriesMarkers decide which lists
// get one.
void addSpan (MarkedAreaList& list)
{
    const std::lock_guard lock (list.mutex);
    list.areas.push_back ({ 48000, 96000, true });
}

juce::String text (const juce::Label& label) { return label.getText(); }

TEST (Visualization, DeviationIntegratedValueAndUnits)
{
    struct Case
    {
        float integrated;
        int fullScaleUnit, relativeUnit;
        const char *integratedText, *deviationText, *fullScaleText, *relativeText;
    };
    // Deviation is the integrated value minus the -23 target, with one decimal and an explicit
    // sign: -22.3 gives "+0.7 LU", -24.5 gives "-1.5 LK", and -23.0 gives an unsigned "0.0 LU".
    const Case cases[] = {
        { -22.3f, lufs, lufs, "-22.3", "+0.7 LU", "LUFS", "LU" },
        { -23.0f, lufs, lufs, "-23.0", "0.0 LU", "LUFS", "LU" },
        { -24.5f, lkfs, lkfs, "-24.5", "-1.5 LK", "LKFS", "LK" },
    };
    for (const auto& c : cases)
    {
        auto preset = ebuPreset();
        preset.FullScaleLoudnessUnit = c.fullScaleUnit;
        preset.LoudnessUnit = c.relativeUnit;
        std::unique_ptr<LoudnessMeter> meter = FedMeter::make (preset);
        PointedVisualization view (meter);
        setResults (*meter, c.integrated, 1, 5.0f, true);
        view.update();

        SCOPED_TRACE (c.deviationText);
        EXPECT_EQ (text (view.integratedValueLabel), c.integratedText);
        EXPECT_EQ (text (view.deviationLabel), c.deviationText);
        // The full-scale unit goes on integrated, short-term and momentary, and the relative unit
        // only on the range, while true peak and RMS keep fixed units.
        EXPECT_EQ (text (view.integratedUnitLabel), c.fullScaleText);
        EXPECT_EQ (text (view.shortTermButton.unitLabel), c.fullScaleText);
        EXPECT_EQ (text (view.momentaryButton.unitLabel), c.fullScaleText);
        EXPECT_EQ (text (view.rangeUnitLabel), c.relativeText);
        EXPECT_EQ (text (view.truePeakButton.unitLabel), "dbTP");
        EXPECT_EQ (text (view.rmsButton.unitLabel), "dbFS");
        EXPECT_EQ (text (view.rangeValueLabel), "5.0");
    }
}

TEST (Visualization, SeriesMarkers)
{
    struct Case
    {
        const char* name;
        WarningSettings bounds;
        const char* spans; // which span lists hold a span: m, s, S (short-term errors), t, T (true-peak errors), r
        Warning momentary, shortTerm, truePeak, rms;
    };
    WarningSettings lowMaxima;
    lowMaxima.MaxMomentaryLoudness = -30.0f;
    lowMaxima.MaxShortTermLoudness = -30.0f;
    lowMaxima.MaxRMS = -40.0f;
    WarningSettings highMinima;
    highMinima.MinMomentaryLoudness = -10.0f;
    highMinima.MinShortTermLoudness = -10.0f;
    highMinima.MinRMS = -10.0f;
    WarningSettings within;
    within.MaxShortTermLoudness = 0.0f;
    within.MinShortTermLoudness = -60.0f;

    // With momentary at -23 and RMS at -30, maxima of -30 and -40 lie below those values and give
    // tooHigh, while minima of -10 lie above and give tooLow. True peak, bounded by neither set,
    // follows spans only. Across the cases an error span beats a crossed bound, a crossed bound
    // beats a warning span, and a warning span beats nothing.
    const Case cases[] = {
        { "nothing", {}, "", Warning::hidden, Warning::hidden, Warning::hidden, Warning::hidden },
        { "warnings", {}, "mstr", Warning::warning, Warning::warning, Warning::warning, Warning::warning },
        { "errors", {}, "ST", Warning::hidden, Warning::error, Warning::error, Warning::hidden },
        { "maxima above", lowMaxima, "mstr", Warning::tooHigh, Warning::tooHigh, Warning::warning, Warning::tooHigh },
        { "maxima below", highMinima, "", Warning::tooLow, Warning::tooLow, Warning::hidden, Warning::tooLow },
        { "errors outrank bounds", lowMaxima, "S", Warning::tooHigh, Warning::error, Warning::hidden,
          Warning::tooHigh },
        { "errors within bounds", within, "sS", Warning::hidden, Warning::error, Warning::hidden, Warning::hidden },
    };
    for (const auto& c : cases)
    {
        // Without fed values every button stays hidden and shows a dash, as the empty-history test
        // checks.
        std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset(), c.bounds);
        FedMeter::feed (*meter, 0, 10000, steadyProgramme);
        // Letters are case-sensitive, so "s" and "S" pick different lists and "sS" fills both.
        const juce::String spans (c.spans);
        if (spans.contains ("m"))
            addSpan (meter->momentaryWarnings);
        if (spans.contains ("s"))
            addSpan (meter->shortTermWarnings);
        if (spans.contains ("S"))
            addSpan (meter->shortTermErrors);
        if (spans.contains ("t"))
            addSpan (meter->truePeakWarnings);
        if (spans.contains ("T"))
            addSpan (meter->truePeakErrors);
        if (spans.contains ("r"))
            addSpan (meter->rmsWarnings);
        PointedVisualization view (meter);
        setResults (*meter, -23.0f, 1, 0.0f, true);
        view.update();

        SCOPED_TRACE (c.name);
        EXPECT_EQ (view.momentaryButton.getValueWarning(), c.momentary);
        EXPECT_EQ (view.shortTermButton.getValueWarning(), c.shortTerm);
        EXPECT_EQ (view.truePeakButton.getValueWarning(), c.truePeak);
        EXPECT_EQ (view.rmsButton.getValueWarning(), c.rms);
        EXPECT_EQ (text (view.momentaryButton.valueLabel), "-23.0");
        EXPECT_EQ (text (view.truePeakButton.valueLabel), "-6.0");
        EXPECT_EQ (text (view.rmsButton.valueLabel), "-30.0");
    }
}

// Before any value an empty history shows an en dash, never "inf", and no bound of it can be exceeded yet.
TEST (Visualization, EmptyHistoriesShowADashAndNoWarning)
{
    // These bounds are low enough for any fed value to cross, yet with nothing fed no button may
    // warn.
    WarningSettings bounds;
    bounds.MaxMomentaryLoudness = -10.0f;
    bounds.MaxRMS = -10.0f;
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset(), bounds);
    PointedVisualization view (meter);
    view.update();
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");
    for (auto* button : { &view.momentaryButton, &view.shortTermButton, &view.truePeakButton, &view.rmsButton })
    {
        SCOPED_TRACE (text (button->captionLabel));
        EXPECT_EQ (button->getValueWarning(), Warning::hidden);
        EXPECT_EQ (text (button->valueLabel), dash);
    }
    EXPECT_EQ (text (view.integratedValueLabel), dash);
    EXPECT_EQ (text (view.deviationLabel), dash);
}

TEST (Visualization, UnstableRangeShownAndHidden)
{
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    PointedVisualization view (meter);
    setResults (*meter, -23.0f, 1, 4.0f, false);
    view.update();
    EXPECT_TRUE (view.unstableLabel.isVisible());
    meter->loudnessRangeStable = true; // integrated loudness unchanged
    // Only stability changed since the last update, yet the label must hide, so a refresh cannot
    // hinge on integrated loudness alone.
    view.update();
    EXPECT_FALSE (view.unstableLabel.isVisible());
}

// Walks states 1, 0, 1, 2 on one view: 0 and 2 share a colour and differ in the triangle's
// direction, and deviationLabel and stateIndicator carry the same colour at every step.
TEST (Visualization, StateMarks)
{
    struct Step
    {
        int state;
        juce::uint32 colour;
        juce::Rectangle<float> bounds;
        bool pointsUp;
    };
    // Before the first triangle the circle has no size; from then on it is 10 x 10.
    const Step steps[] = {
        { 1, 0xff39a20c, {}, false },
        { 0, 0xffd92343, { 0, 0, 10, 10 }, true },
        { 1, 0xff39a20c, { 0, 0, 10, 10 }, false },
        { 2, 0xffd92343, { 0, 0, 10, 10 }, false },
    };
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    PointedVisualization view (meter);
    float integrated = -23.0f;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.state);
        // Raised by 0.1 before each step, from -22.9 to -22.6, so no step repeats the integrated
        // value of the step before.
        setResults (*meter, integrated += 0.1f, step.state, 0.0f, true);
        view.update();
        EXPECT_EQ (view.deviationLabel.findColour (juce::Label::textColourId).getARGB(), step.colour);
        EXPECT_EQ (view.stateIndicator.getFill().colour.getARGB(), step.colour);
        EXPECT_EQ (view.stateIndicator.getDrawableBounds(), step.bounds);
        if (step.state != 1)
        {
            // The apex is the path's only point at x + 5.
            const auto& path = view.stateIndicator.getPath();
            juce::Path::Iterator it (path);
            // If no point lies at x 5 this stays -1, which matches neither 0 nor 10, so a missing
            // apex fails the check.
            float apexY = -1.0f;
            while (it.next())
                if (it.elementType != juce::Path::Iterator::closePath && juce::approximatelyEqual (it.x1, 5.0f))
                    apexY = it.y1;
            // y 0 is the top of the 10-high box, an upward apex for state 0; y 10 points down for
            // state 2.
            EXPECT_EQ (apexY, step.pointsUp ? 0.0f : 10.0f);
        }
    }
}

TEST (Visualization, LayoutOfTheColumn)
{
    std::unique_ptr<LoudnessMeter> meter;
    PointedVisualization view (meter);
    view.setSize (400, 360);
    // At 400 x 360 the history runs from the 10-pixel margin to x 260, where the 20-wide scale
    // starts; the scale and the horizontal lines share y 100 to 340.
    EXPECT_EQ (view.historyView.getBounds(), juce::Rectangle<int> (10, 10, 250, 340));
    EXPECT_EQ (view.verticalScale.getBounds(), juce::Rectangle<int> (260, 100, 20, 240));
    EXPECT_EQ (view.horizontalLines.getBounds(), juce::Rectangle<int> (10, 100, 250, 240));
    EXPECT_EQ (view.integratedValueLabel.getBounds(), juce::Rectangle<int> (290, 22, 95, 50));
    // Turned a quarter turn: a 12 x 30 strip whose text reads upwards.
    const auto unitStrip =
        view.integratedUnitLabel.getBounds().toFloat().transformedBy (view.integratedUnitLabel.getTransform());
    EXPECT_EQ (unitStrip.toNearestInt(), juce::Rectangle<int> (375, 34, 12, 30));
    EXPECT_EQ (view.deviationLabel.getBounds(), juce::Rectangle<int> (304, 66, 100, 15));
    EXPECT_EQ (view.rangeValueLabel.getBounds(), juce::Rectangle<int> (285, 100, 90, 50));
    EXPECT_EQ (view.rangeBox.getBottom(), 142);
    EXPECT_EQ (view.truePeakButton.getBounds(), juce::Rectangle<int> (290, 152, 100, 50));
    EXPECT_EQ (view.rmsButton.getBottom(), 352);

    const auto image = renderComponent (view, 400, 360);
    EXPECT_EQ (argbAt (image, 395, 355), 0xff23183eu);
    EXPECT_EQ (argbAt (image, 292, 120), 0xff000000u); // the range box is black until the first refresh
}

TEST (Visualization, HoverRegion)
{
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    PointedVisualization view (meter);
    struct Case
    {
        std::optional<juce::Point<int>> pointer;
        bool hovering;
    };
    // Edges: y 100 is outside and y 101 inside, x 679 is inside and x 680 outside; with no pointer
    // nothing hovers.
    const Case cases[] = {
        { juce::Point<int> (100, 200), true },  { juce::Point<int> (100, 100), false },
        { juce::Point<int> (100, 101), true },  { juce::Point<int> (679, 200), true },
        { juce::Point<int> (680, 200), false }, { std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        view.pointer = c.pointer;
        view.timerCallback();
        EXPECT_EQ (view.hoverLine.isVisible(), c.hovering);
        EXPECT_EQ (view.verticalScale.showMouseLevel, c.hovering);
        if (c.hovering)
        {
            // The line is one pixel high at the pointer's y and runs from x 10 across 650 pixels.
            EXPECT_EQ (view.hoverLine.getBounds(), juce::Rectangle<int> (10, c.pointer->y, 650, 1));
        }
    }
}

TEST (Visualization, WithoutAMeterThePointerAndAScaleDragChangeNothing)
{
    std::unique_ptr<LoudnessMeter> meter;
    PointedVisualization view (meter);
    view.pointer = juce::Point<int> (100, 200);
    view.timerCallback();
    EXPECT_FALSE (view.hoverLine.isVisible());
    // Even a scale change leaves the integrated label empty, rather than showing the dash that a
    // meter without values gives.
    view.scalingConverter->notifyVerticalScalingChanged();
    EXPECT_EQ (text (view.integratedValueLabel), "");
}

// An owner that replaces its meter whole and lets go of the old one at once.
TEST (Visualization, AReplacedMeterShowsFromTheNextTickAndLivesUntilTheGraphHasMovedOn)
{
    std::shared_ptr<LoudnessMeter> current = FedMeter::make (ebuPreset());
    FedMeter::feed (*current, 0, 10000, steadyProgramme);
    setResults (*current, -22.3f, 1, 5.0f, true);
    // Captures current by reference, so each call returns whatever current holds at that moment.
    PointedVisualization view ([&current] { return current; });
    view.timerCallback();
    view.historyView.timerCallback();
    EXPECT_EQ (text (view.integratedValueLabel), "-22.3");

    std::weak_ptr<LoudnessMeter> replaced = current;
    // Drops the test's reference to the first meter and puts -25 with state 2 into its successor.
    current = FedMeter::make (ebuPreset());
    setResults (*current, -25.0f, 2, 3.0f, true);
    EXPECT_FALSE (replaced.expired()) << "the graph's paths still point into it";
    // Painting here still uses the graph bound to the old meter, so that meter must still exist.
    renderComponent (view, 800, 500);

    // The view tick alone picks up the new meter: -25 - (-23) gives "-2.0 LU".
    view.timerCallback();
    EXPECT_EQ (text (view.integratedValueLabel), "-25.0");
    EXPECT_EQ (text (view.deviationLabel), "-2.0 LU");
    // Only the history tick rebinds the graph, and with that the old meter is released.
    view.historyView.timerCallback();
    EXPECT_TRUE (replaced.expired()) << "released once the graph is bound to the new meter";
}

// Three clicks hide three series; clicking the button of the last visible one shows all four again
// instead of hiding it.
TEST (Visualization, ClickingTheOnlyVisibleSeriesShowsAllFour)
{
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    PointedVisualization view (meter);
    for (auto* button : { &view.truePeakButton, &view.momentaryButton, &view.rmsButton })
        view.buttonClicked (button);
    // Index 0 is the series still visible; index 1 is among those hidden.
    EXPECT_TRUE (view.historyView.graphVisible[0]);
    EXPECT_FALSE (view.historyView.graphVisible[1]);
    view.buttonClicked (&view.shortTermButton);
    for (bool visible : view.historyView.graphVisible)
        EXPECT_TRUE (visible);
}

TEST (Visualization, HoveringAButtonEmphasisesItsSeries)
{
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    PointedVisualization view (meter);
    view.rmsButton.setState (juce::Button::buttonOver);
    EXPECT_EQ (view.historyView.emphasisedGraph, 1);
    view.rmsButton.setState (juce::Button::buttonDown);
    EXPECT_EQ (view.historyView.emphasisedGraph, 0);
}

// A new meter, or a range that moves, with the same integrated loudness as before still refreshes.
TEST (Visualization, RefreshesWhenMeterOrRangeChangesUnderAnUnchangedIntegratedLoudness)
{
    WarningSettings bounds;
    bounds.MaxMomentaryLoudness = -30.0f;
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset(), bounds);
    FedMeter::feed (*meter, 0, 10000, steadyProgramme);
    // Kept at -inf here and at the meter swap, so integrated loudness never changes across the
    // three updates.
    setResults (*meter, -infinity, 2, 3.0f, true);
    PointedVisualization view (meter);
    view.update();
    EXPECT_EQ (view.momentaryButton.getValueWarning(), Warning::tooHigh);

    meter->loudnessRange = 2.0f;
    view.update();
    EXPECT_EQ (text (view.rangeValueLabel), "2.0");

    auto lkfsPreset = ebuPreset();
    lkfsPreset.FullScaleLoudnessUnit = lkfs;
    // Reassignment destroys the old meter; its successor has no bounds and no history, hence
    // hidden, and its preset switches the unit to LKFS.
    meter = FedMeter::make (lkfsPreset);
    setResults (*meter, -infinity, 2, 3.0f, true);
    view.update();
    EXPECT_EQ (view.momentaryButton.getValueWarning(), Warning::hidden);
    EXPECT_EQ (text (view.integratedUnitLabel), "LKFS");
}

TEST (Visualization, NewHistoryValuesRefreshTheMaxima)
{
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make (ebuPreset());
    setResults (*meter, -23.0f, 1, 3.0f, true);
    PointedVisualization view (meter);
    FedMeter::feed (*meter, 0, 10000, steadyProgramme);
    view.update();
    // Momentary -10 from position 10000 on, above the earlier -23, shows as "-10.0", even though
    // the integrated results stayed as they were set before the view was built.
    FedMeter::feed (*meter, 10000, 20000, [] (unsigned long long) { return ProgrammeValues{ -10, -10, -1, -20, 0 }; });
    view.update();
    EXPECT_EQ (text (view.momentaryButton.valueLabel), "-10.0");
}

} // namespace
} // namespace kolu::test::visualization_test
