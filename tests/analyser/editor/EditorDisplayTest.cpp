/*
 * Tests the analyser editor's display. A few tests drive a whole editor through its timerCallback
 * ticks and a processor's stored flags. Others call the editor's static text and mark helpers
 * directly, or run ReadingsDisplay on views built outside any window. Covered here: the error
 * window, number formatting, compliance marks, the limiter switch during an audio-suite pass, the
 * fallback when metering stops, the no-value text, and per-tile warnings. The ticks stand in for
 * the timer, so every reading shown is the result of an explicit timerCallback call.
 */
#include "EditorTestSupport.h"

#include "EmptyReading.h"
#include "ReadingsDisplay.h"
#include "support/Interaction.h"

namespace kolu::editor_display_test
{
namespace
{
using test::openEditor;

// Listener that counts only the transitions to visible, so hides and repeated shows of an already
// open window can be told apart from fresh openings.
struct OpenCounter : BlurBackgroundComponent::Listener
{
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent*, bool visible) override
    {
        // A hide adds nothing, so after a show, hide and show this reads 2, while a show followed
        // by 99 quiet ticks reads 1.
        opened += visible ? 1 : 0;
    }
    int opened = 0;
};

TEST (AnalyserEditorDisplay, ShowsAnErrorOnceAndStopsTheDisplay)
{
    KoluLoudnessSuiteAudioProcessor processor;
    // Starts collapsed, so the size checks below show whether the error panel enlarges the window
    // and which size is kept for storing.
    processor.IsViewExpanded.store (false);
    auto editor = openEditor (processor);
    OpenCounter counter;
    editor->errorWindow.addListener (&counter);

    processor.exceptionStatus.report ("Disk full");
    // Many ticks after one report: the window must open on the first tick that sees the error and
    // not again on each later one.
    for (int tick = 0; tick < 100; ++tick)
        editor->timerCallback();

    EXPECT_EQ (counter.opened, 1);
    EXPECT_TRUE (editor->errorWindow.isVisible());
    EXPECT_EQ (editor->errorWindow.message, "Disk full");
    // Width stays 475 and only the height grows to the panel's 400, while the stored size remains
    // 475 x 165, so the enlargement for the panel is not saved as the user's window size.
    EXPECT_EQ (editor->getWidth(), 475) << "grown to the panel's 300 x 400 only in height";
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_EQ (editor->panelSizing.getSizeToStore(), juce::Point<int> (475, 165));

    // A second report while the window is open only swaps its text; the listener count proves it
    // is not reopened.
    processor.exceptionStatus.report ("Disk still full");
    editor->timerCallback();
    EXPECT_EQ (editor->errorWindow.message, "Disk still full") << "the text follows";
    EXPECT_EQ (counter.opened, 1);
}

TEST (AnalyserEditorDisplay, WritesReadingsRelativeToTheTarget)
{
    struct Case
    {
        float value, target;
        const char* relative;
        const char* absolute;
    };
    const Case cases[] = {
        { -22.5f, -23.0f, "+0.5", "-22.5" },
        { -23.0f, -23.0f, "0.0", "-23.0" },
        { -30.25f, -23.0f, "-7.2", "-30.2" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KoluLoudnessSuiteAudioProcessorEditor::relativeText (c.value, c.target), c.relative) << c.value;
        EXPECT_EQ (KoluLoudnessSuiteAudioProcessorEditor::absoluteText (c.value), c.absolute) << c.value;
    }
}

TEST (AnalyserEditorDisplay, DrawsTenPixelComplianceMarksForEveryState)
{
    struct Case
    {
        int state;
        bool relative;
        std::uint32_t colour;
        bool pointsUp, pointsDown;
        const char* label;
    };
    const Case cases[] = {
        { 0, false, 0xffd92343, true, false, "above, absolute: upward triangle" },
        { 2, false, 0xffd92343, false, true, "below, absolute: downward triangle" },
        { 0, true, 0xffd92343, false, false, "above, relative: circle" },
        { 2, true, 0xffd92343, false, false, "below, relative: circle" },
        { 1, false, 0xff39a20c, false, false, "within: green circle, also as the first mark" },
        { 1, true, 0xff39a20c, false, false, "within, relative" },
    };
    for (const auto& c : cases)
    {
        const auto mark = KoluLoudnessSuiteAudioProcessorEditor::complianceMark (c.state, c.relative);
        // Every shape fills the same 10 x 10 box from the origin, so marks of different states can
        // be swapped without moving the layout.
        EXPECT_EQ (mark.path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)) << c.label;
        EXPECT_EQ (mark.colour.getARGB(), c.colour) << c.label;
        EXPECT_TRUE (mark.path.contains (5.0f, 5.0f)) << c.label;
        // The top-left corner lies inside only a downward triangle, whose wide edge is at the top;
        // circles and upward triangles leave it empty.
        EXPECT_EQ (mark.path.contains (0.5f, 0.5f), c.pointsDown) << c.label;
        // The bottom-left corner lies inside only an upward triangle, so this pair of probes tells
        // the three shapes apart.
        EXPECT_EQ (mark.path.contains (0.5f, 9.5f), c.pointsUp) << c.label;
    }
}

TEST (AnalyserEditorDisplay, FollowsTheLimiterOfAnAudioSuitePassWithoutAClick)
{
    test::FedProcessor fed;
    fed.processor.isAudioSuite = true;
    auto editor = openEditor (fed.processor);
    int clicks = 0;
    // Counts clicks so the test can prove that following the processor's limiting flag changes the
    // toggle without running the switch's click handler.
    editor->limiterSwitch.onClick = [&clicks] { ++clicks; };

    fed.processor.IsLimiting.store (true);
    editor->timerCallback();
    EXPECT_TRUE (editor->limiterSwitch.getToggleState());
    // During an audio-suite pass the switch only mirrors the processor and cannot be operated, and
    // its tooltip says why.
    EXPECT_FALSE (editor->limiterSwitch.isEnabled());
    EXPECT_EQ (editor->limiterSwitch.getTooltip(), "True Peak Limiter works automatically while rendering");
    fed.processor.IsLimiting.store (false);
    editor->timerCallback();
    EXPECT_FALSE (editor->limiterSwitch.getToggleState());
    // Both the on and off changes came from the timer, so no click may have been reported.
    EXPECT_EQ (clicks, 0);
}

TEST (AnalyserEditorDisplay, ShowsTheMeteredProgrammeAndFallsBackWhenMeteringStops)
{
    test::FedProcessor fed;
    // Relative scale is set before the editor opens, so the first tick already uses LU units for
    // the integrated reading.
    fed.processor.IsRelativeScale.store (true);
    auto editor = openEditor (fed.processor);
    fed.feed (4.0, -10.0f);
    ASSERT_TRUE (fed.drained());
    const auto meter = fed.processor.getMeter();
    // The integrated value is written by another thread, so the test waits until it becomes finite
    // before reading the display.
    ASSERT_TRUE (test::eventually ([&meter] { return std::isfinite (meter->integratedLoudness.load()); }));

    editor->timerCallback();
    // Four seconds fed at -10 should hold a true peak close to that level; the 0.5 tolerance
    // allows for the metering.
    EXPECT_NEAR (editor->truePeakValue.heldValue, -10.0f, 0.5f);
    EXPECT_EQ (editor->truePeakButton.valueLabel.getText(),
               KoluLoudnessSuiteAudioProcessorEditor::absoluteText (editor->truePeakValue.heldValue));
    EXPECT_EQ (editor->truePeakButton.unitLabel.getText(), "dbTP");
    EXPECT_EQ (editor->rmsButton.unitLabel.getText(), "dbFS");
    EXPECT_EQ (editor->integratedUnitLabel.getText(), "LU") << "relative scale";
    EXPECT_TRUE (editor->integratedDetailLabel.getText().endsWith (" LUFS"));
    // A compliance mark must be drawn on the very first tick that has a finite integrated value.
    EXPECT_FALSE (editor->complianceIndicator.getPath().isEmpty()) << "a mark from the first tick on";

    fed.processor.meteringActive.store (false);
    int ticks = 0;
    // With metering stopped, the held value must decay to -inf; the cap of 100 ticks keeps a
    // failing display from looping forever.
    while (editor->truePeakValue.heldValue > -std::numeric_limits<float>::infinity() && ticks < 100)
    {
        editor->timerCallback();
        ++ticks;
    }
    // The hold lasts at most holdLength ticks plus the one that clears it.
    EXPECT_LE (ticks, editor->truePeakValue.holdLength + 1);
    EXPECT_EQ (editor->truePeakButton.valueLabel.getText(),
               KoluLoudnessSuiteAudioProcessorEditor::absoluteText (-std::numeric_limits<float>::infinity()));
}

TEST (AnalyserEditorDisplay, AFreshMeterSwitchedToMaximaShowsNoValueNeverInf)
{
    const auto noValue = KoluLoudnessSuiteAudioProcessorEditor::absoluteText (-std::numeric_limits<float>::infinity());
    // Pins the no-value text itself, so the tile checks below compare against a known string.
    ASSERT_EQ (noValue, "-inf");
    for (const bool relative : { false, true })
    {
        SCOPED_TRACE (relative ? "relative scale" : "absolute scale");
        test::FedProcessor fed;
        fed.processor.IsRelativeScale.store (relative);
        auto editor = openEditor (fed.processor);
        // Switching to maxima before anything has been fed gives a meter whose maxima are still
        // empty.
        ASSERT_TRUE (test::click (editor->liveMaxSwitch));
        ASSERT_TRUE (fed.processor.ShowMaxValues.load());
        editor->timerCallback();

        for (auto* tile :
             { &editor->momentaryButton, &editor->shortTermButton, &editor->truePeakButton, &editor->rmsButton })
        {
            EXPECT_EQ (tile->valueLabel.getText(), noValue) << tile->captionLabel.getText();
            // An empty maximum must neither read as a number nor be flagged as too high, in either
            // scale.
            EXPECT_NE (tile->getValueWarning(), ValueIndicatorButton::tooHigh) << tile->captionLabel.getText();
        }
        EXPECT_EQ (editor->loudnessRangeValueLabel.getText(), juce::String::fromUTF8 ("\xe2\x80\x93"))
            << "a range with no value is no number";

        // Once metered, the maxima are numbers.
        fed.feed (4.0, -10.0f);
        ASSERT_TRUE (fed.drained());
        editor->timerCallback();
        // After feeding, true peak reads as a number close to the fed level, and the other tiles
        // show no "inf" text.
        EXPECT_NEAR (editor->truePeakButton.valueLabel.getText().getFloatValue(), -10.0f, 0.5f);
        for (auto* tile : { &editor->momentaryButton, &editor->shortTermButton, &editor->rmsButton })
            EXPECT_FALSE (tile->valueLabel.getText().containsIgnoreCase ("inf")) << tile->captionLabel.getText();
    }
}

/** The views the readings write into, outside any window. */
struct ReadingViews
{
    // The brace list fills Views in its declared order, so the fields here must be listed in
    // exactly that order, or the readings would write into the wrong views.
    analyser::ReadingsDisplay::Views views()
    {
        return { shortTerm,     momentary, truePeak,  rms,       shortTermValue, momentaryValue,
                 truePeakValue, rmsValue,  labels[0], labels[1], labels[2],      labels[3],
                 labels[4],     labels[5], labels[6], labels[7], mark,           rangeBox };
    }
    ValueIndicatorButton shortTerm{ "Short Term", juce::Colours::green, juce::Colours::darkgreen };
    ValueIndicatorButton momentary{ "Momentary", juce::Colours::yellow, juce::Colours::olive };
    ValueIndicatorButton truePeak{ "True Peak", juce::Colours::cyan, juce::Colours::darkcyan };
    ValueIndicatorButton rms{ "RMS", juce::Colours::violet, juce::Colours::purple };
    // Held values that ReadingsDisplay writes and the cases below read back as the base for their
    // bounds.
    FallbackValue shortTermValue, momentaryValue, truePeakValue, rmsValue;
    // Eight labels passed by position into Views.
    juce::Label labels[8];
    juce::DrawablePath mark;
    juce::DrawableRectangle rangeBox;
};

// The four tiles are judged from one table: each marks its held value against its own bounds only, and true peak
// has no lower bound.
TEST (AnalyserEditorDisplay, EachTileMarksItsValueAgainstItsOwnBounds)
{
    test::FedProcessor fed;
    fed.feed (4.0, -10.0f);
    ASSERT_TRUE (fed.drained());
    const auto meter = fed.processor.getMeter();
    ASSERT_NE (meter, nullptr);
    ReadingViews v;
    analyser::ReadingsDisplay readings (v.views());
    const auto chosen = fed.processor.getCurrentPreset();
    // A first update with the preset's own bounds fills the held values, which must all be finite
    // before bounds can be set relative to them.
    readings.update (*meter, chosen, true, false, false);
    for (auto* value : { &v.shortTermValue, &v.momentaryValue, &v.truePeakValue, &v.rmsValue })
        ASSERT_TRUE (std::isfinite (value->heldValue));

    using Bounds = void (*) (WarningSettings&, float held);
    struct Case
    {
        const char* label;
        ValueIndicatorButton& tile;
        const FallbackValue& value;
        Bounds bounds;
        ValueIndicatorButton::ValueWarning expected;
    };
    const Case cases[] = {
        { "momentary above", v.momentary, v.momentaryValue,
          [] (WarningSettings& w, float held) { w.MaxMomentaryLoudness = held - 1.0f; },
          ValueIndicatorButton::tooHigh },
        { "momentary below", v.momentary, v.momentaryValue,
          [] (WarningSettings& w, float held) { w.MinMomentaryLoudness = held + 1.0f; }, ValueIndicatorButton::tooLow },
        { "short-term above", v.shortTerm, v.shortTermValue,
          [] (WarningSettings& w, float held) { w.MaxShortTermLoudness = held - 1.0f; },
          ValueIndicatorButton::tooHigh },
        { "short-term below", v.shortTerm, v.shortTermValue,
          [] (WarningSettings& w, float held) { w.MinShortTermLoudness = held + 1.0f; }, ValueIndicatorButton::tooLow },
        { "true peak above", v.truePeak, v.truePeakValue,
          [] (WarningSettings& w, float held) { w.MaxTruePeak = held - 1.0f; }, ValueIndicatorButton::tooHigh },
        { "true peak within", v.truePeak, v.truePeakValue,
          [] (WarningSettings& w, float held) { w.MaxTruePeak = held + 1.0f; }, ValueIndicatorButton::hidden },
        { "RMS above", v.rms, v.rmsValue, [] (WarningSettings& w, float held) { w.MaxRMS = held - 1.0f; },
          ValueIndicatorButton::tooHigh },
        { "RMS below", v.rms, v.rmsValue, [] (WarningSettings& w, float held) { w.MinRMS = held + 1.0f; },
          ValueIndicatorButton::tooLow },
    };
    for (const auto& c : cases)
    {
        auto bounded = chosen;
        // Resets all bounds before each case, so the only limit in force is the one this case sets
        // and every other tile must stay hidden.
        bounded.warnings = WarningSettings();
        c.bounds (bounded.warnings, c.value.heldValue);
        readings.update (*meter, bounded, true, false, false);
        EXPECT_EQ (c.tile.getValueWarning(), c.expected) << c.label;
        for (auto* other : { &v.shortTerm, &v.momentary, &v.truePeak, &v.rms })
        {
            if (other == &c.tile)
                continue;
            EXPECT_EQ (other->getValueWarning(), ValueIndicatorButton::hidden)
                << c.label << ": " << other->captionLabel.getText();
        }
    }
}

TEST (AnalyserEditorDisplay, TheRangeReadsADashOnlyWithoutAValue)
{
    struct Case
    {
        float range;
        const char* text;
    };
    // Finite ranges read with one decimal, so 7.25 becomes "7.2" and 0 becomes "0.0". Both
    // infinities and NaN read as the no-value text.
    const Case cases[] = { { 0.0f, "0.0" },
                           { 7.25f, "7.2" },
                           { -std::numeric_limits<float>::infinity(), "\xe2\x80\x93" },
                           { std::numeric_limits<float>::infinity(), "\xe2\x80\x93" },
                           { std::numeric_limits<float>::quiet_NaN(), "\xe2\x80\x93" } };
    for (const auto& c : cases)
        EXPECT_EQ (EmptyReading::rangeText (c.range), juce::String::fromUTF8 (c.text)) << c.range;
}

TEST (AnalyserEditorDisplay, KeepsItsDisplayWithoutAMeter)
{
    // With no meter, the ticks below must leave the label as the editor opened with it and must
    // not report an error.
    KoluLoudnessSuiteAudioProcessor processor; // never prepared: no meter
    auto editor = openEditor (processor);
    const auto before = editor->truePeakButton.valueLabel.getText();
    for (int tick = 0; tick < 5; ++tick)
        editor->timerCallback();
    EXPECT_EQ (editor->truePeakButton.valueLabel.getText(), before);
    EXPECT_FALSE (editor->errorWindow.isVisible());
}
} // namespace
} // namespace kolu::editor_display_test
