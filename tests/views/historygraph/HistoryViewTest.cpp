/*
 * Exercises the history graph view by feeding a meter a synthetic programme, running the view's
 * timer callback by hand and then checking the view's fields or pixels of an offscreen render. The
 * fixture stops both timers so that an update happens only when a test calls tick(). It paints the
 * background black, so any pixel that differs from black shows something was drawn. It also swaps
 * the pointer lookup for a field the test sets. Most tests follow the same order: fill the meter,
 * tick so the view takes up the new data and settings, then render or read the state.
 */
#include "historygraph/HistoryView.h"

#include "FedMeter.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kolu::test::history_view_test
{
namespace
{
// Milliseconds in a second. The feed callbacks, view times and readout times are all in
// milliseconds.
constexpr unsigned long long seconds = 1000;
constexpr float silence = -std::numeric_limits<float>::infinity();

// A history view whose pointer is wherever the test puts it.
class HoveredHistoryView : public HistoryView
{
public:
    using HistoryView::HistoryView;
    // Left empty, the view renders as if no pointer were over it. The readout tests compare their
    // hovered renders against such a plain render.
    std::optional<juce::Point<float>> hover;

protected:
    // Lets each test decide where the readout and pointer line appear without sending synthetic
    // mouse events to the view.
    std::optional<juce::Point<float>> getHoverPosition() const override { return hover; }
};

// Gives the same values at every millisecond. From ReadoutRows and the gain-reduction test, the
// fields are momentary, short-term, true peak, RMS and gain reduction: here -23, -23, -60, -30 and
// -6.
ProgrammeValues steadyProgramme (unsigned long long) { return { -23.0f, -23.0f, -60.0f, -30.0f, -6.0f }; }

struct HistoryViewFixture : ::testing::Test
{
    HistoryViewFixture()
    {
        // With both timers stopped nothing updates on its own, so two renders with no tick()
        // between them show the same state.
        view.stopTimer();
        view.previewSection.stopTimer();
        // A black-to-black gradient makes the whole background plain black, which the pixel checks
        // compare against.
        view.backgroundGradient =
            juce::ColourGradient::vertical (juce::Colours::black, 0.0f, juce::Colours::black, 450.0f);
        // Matches the size of render(), so the pixel coordinates in the tests are view
        // coordinates.
        view.setBounds (0, 0, 1200, 450);
    }

    void tick() { view.timerCallback(); }

    juce::Image render() { return renderComponent (view, 1200, 450); }

    // Shared with the view, so a test can change its label offset after construction and the next
    // readout uses the new value.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    // Declared before view because members are initialised in declaration order and the view takes
    // the meter in its constructor. Tests that reassign or reset it exercise a replaced or missing
    // meter.
    std::unique_ptr<LoudnessMeter> meter = FedMeter::make();
    HoveredHistoryView view{ converter, meter };
};

// Replays sequences of button clicks and emphasis changes and checks all four visibility flags and
// the emphasis index after every step.
TEST_F (HistoryViewFixture, SeriesButtons)
{
    struct Step
    {
        const char* action; // "click" or "emphasise" or "clear"
        const char* key;
        bool expectedVisible[4]; // short-term, momentary, true peak, RMS
        // From the cases, 0 means no emphasis, and rms, truepeak and momentary give 1, 2 and 3.
        int expectedEmphasis;
    };
    struct Case
    {
        std::vector<Step> steps;
        const char* label;
    };
    // Keys are matched regardless of case ("Momentary", "TRUEPEAK"). Hiding the last visible
    // series shows all four again. The unknown key "loudness" changes neither emphasis nor
    // visibility.
    const Case cases[] = {
        { { { "click", "shortterm", { false, true, true, true }, 0 },
            { "click", "Momentary", { false, false, true, true }, 0 },
            { "click", "TRUEPEAK", { false, false, false, true }, 0 },
            { "click", "rms", { true, true, true, true }, 0 } },
          "hide three, click the last: all shown" },
        { { { "emphasise", "momentary", { true, true, true, true }, 3 },
            { "click", "momentary", { true, false, true, true }, 0 } },
          "hiding the emphasised series clears the emphasis" },
        { { { "emphasise", "rms", { true, true, true, true }, 1 },
            { "click", "shortterm", { false, true, true, true }, 0 } },
          "hiding any series clears the emphasis" },
        { { { "emphasise", "truepeak", { true, true, true, true }, 2 },
            { "clear", "truepeak", { true, true, true, true }, 0 },
            { "emphasise", "loudness", { true, true, true, true }, 0 },
            { "click", "loudness", { true, true, true, true }, 0 } },
          "emphasis off, and unknown keys change nothing" },
    };
    for (const auto& c : cases)
    {
        // Every case starts from all series shown and none emphasised, because the cases share the
        // fixture's view.
        std::fill (std::begin (view.graphVisible), std::end (view.graphVisible), true);
        view.emphasisedGraph = 0;
        for (const auto& step : c.steps)
        {
            const juce::String action (step.action);
            // Any action other than "click" goes to emphasise, and "clear" passes false to turn
            // the emphasis off.
            if (action == "click")
                view.clickedButton (step.key);
            else
                view.emphasise (step.key, action == "emphasise");
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (view.graphVisible[i], step.expectedVisible[i]) << c.label << ", " << step.key << ", " << i;
            EXPECT_EQ (view.emphasisedGraph, step.expectedEmphasis) << c.label << ", " << step.key;
        }
    }
}

// A hidden true-peak series is drawn while it is emphasised and hidden again once the emphasis
// ends.
TEST_F (HistoryViewFixture, EmphasisedHiddenTruePeakIsDrawn)
{
    FedMeter::feed (*meter, 0, 60 * seconds, steadyProgramme);
    view.clickedButton ("truepeak");
    tick();
    EXPECT_FALSE (view.truePeakPath.isVisible);

    view.emphasise ("truepeak", true);
    tick();
    EXPECT_TRUE (view.truePeakPath.isVisible);
    EXPECT_FALSE (view.truePeakPath.path.isEmpty());
    // True peak at -60 dB fills the bottom of the graph; at 1.0 opacity when emphasised.
    const auto emphasised = render().getPixelAt (610, 440);
    view.emphasise ("truepeak", false);
    tick();
    EXPECT_FALSE (view.truePeakPath.isVisible) << "shown only while emphasised";
    // Once the series is neither emphasised nor visible, the bottom pixel must lose the colour it
    // had while emphasised.
    EXPECT_NE (render().getPixelAt (610, 440), emphasised);
}

// Hiding the true-peak series also stops gain reduction from being drawn.
TEST_F (HistoryViewFixture, HidingTruePeakHidesGainReduction)
{
    FedMeter::feed (*meter, 0, 60 * seconds, steadyProgramme);
    tick();
    // -6 dB of gain reduction hangs about 58 pixels from the graph's top edge at y 100; nothing else is there
    // (x 600 would be the time axis' 30 s line).
    const auto withTruePeak = render().getPixelAt (610, 110);
    // Any drawn pixel differs from the fixture's black background, so this proves the
    // gain-reduction curve is present before it is hidden.
    EXPECT_NE (withTruePeak, juce::Colours::black);

    view.clickedButton ("truepeak");
    tick();
    EXPECT_EQ (render().getPixelAt (610, 110), juce::Colours::black);
}

// A zone whose offset is not a whole number of hours would shift the minutes of any text formatted
// as a local clock time. Matching strings here therefore show that the readout formats a duration.
TEST_F (HistoryViewFixture, ReadoutTimeIsADurationInAnyZone)
{
    setenv ("TZ", "Asia/Kolkata", 1);
    tzset();
    // The meter's position is placed at the latest case time, so no case lies after it.
    FedMeter::moveTo (*meter, 3725 * seconds);
    struct Case
    {
        double timeMs;
        const char* expected;
    };
    // 65000 ms is 1 min 5 s, giving "01:05.00". 3725000 ms is 1 h 2 min 5 s, which adds an hour
    // field. 61 ms shows in hundredths as "00:00.06".
    const Case cases[] = { { 65000.0, "01:05.00" }, { 3725000.0, "1:02:05.00" }, { 61.0, "00:00.06" } };
    for (const auto& c : cases)
        EXPECT_EQ (view.readoutAt (*meter, c.timeMs).time.text, juce::String (c.expected)) << c.timeMs;
    // Restores a fixed zone so that later tests in the same process do not run under the changed
    // one.
    setenv ("TZ", "UTC", 1);
    tzset();
}

TEST_F (HistoryViewFixture, ReadoutRows)
{
    MeterPreset preset;
    preset.ShortTermLoudnessLimit = -21.0f;
    // The new meter's short-term limit of -21 lies between the programme's -23 for the first 10 s
    // and its -20 afterwards.
    meter = FedMeter::make (preset);
    FedMeter::feed (*meter, 0, 20 * seconds,
                    [] (unsigned long long ms)
                    {
                        const auto loud = ms >= 10 * seconds;
                        return ProgrammeValues{ -24.0f, loud ? -20.0f : -23.0f, -3.5f, -30.26f, 0.0f };
                    });
    // Data ends at 20 s but the position is 40 s, so a readout at 30 s falls in a range with no
    // data.
    FedMeter::moveTo (*meter, 40 * seconds);

    const auto quiet = view.readoutAt (*meter, 5000.0);
    EXPECT_EQ (quiet.momentary.text, "-24.0LUFS");
    EXPECT_EQ (quiet.shortTerm.text, "-23.0LUFS");
    // -23 is under the -21 limit, so the row keeps the colour it has when there is no error.
    EXPECT_EQ (quiet.shortTerm.colour, juce::Colour (0xff00e87c));
    EXPECT_EQ (quiet.truePeak.text, "-3.5dbTP");
    EXPECT_EQ (quiet.rms.text, "-30.3dbFS");

    const auto loud = view.readoutAt (*meter, 15000.0);
    EXPECT_EQ (loud.shortTerm.text, "-20.0LUFS");
    // -20 is above the -21 limit, so the short-term row is flagged and takes a different colour.
    EXPECT_TRUE (loud.shortTermError);
    EXPECT_EQ (loud.shortTerm.colour, juce::Colour (0xffd92343));

    // The relative scale of a -23 target: the offset is minus the target, as the axes use it.
    converter->labelOffset = 23.0f;
    // On the relative scale, -20 plus the offset of 23 gives +3.0, shown in LU.
    EXPECT_EQ (view.readoutAt (*meter, 15000.0).shortTerm.text, "+3.0LU");

    const auto beyond = view.readoutAt (*meter, 30000.0);
    EXPECT_EQ (beyond.momentary.text, "Not Available");
    EXPECT_EQ (beyond.truePeak.text, "Not Available");
}

// The readout and the pointer line appear only over times that lie inside the measured history.
TEST_F (HistoryViewFixture, NoReadoutPastTheNewestPositionOrBeforeTheStart)
{
    // 10 s of history in a 60 s window pinned to end at 20 s: the window starts 40 s before 0.
    FedMeter::feed (*meter, 0, 10 * seconds, steadyProgramme);
    tick();
    // Marking the bracket as moved by the user pins the window, so the section keeps the bounds
    // set next instead of following the position.
    view.previewSection.zoomScope.userMoved = true;
    view.previewSection.viewStartMs = 0;
    view.previewSection.viewEndMs = 20 * seconds;
    tick();
    // The pinned end must reach the view on this tick before the renders below mean anything.
    ASSERT_EQ (view.viewEndMs, 20 * seconds);
    const auto plain = render();

    struct Case
    {
        float x;
        bool shown;
        const char* label;
    };
    // At 50 ms a pixel the window runs from -40 s to 20 s. x 900 is 5 s, inside the 10 s of data.
    // x 1100 is 15 s, past the newest position. x 100 is -35 s.
    const Case cases[] = {
        { 900.0f, true, "inside the history" },
        { 1100.0f, false, "past the newest position" },
        { 100.0f, false, "at a negative time" },
    };
    for (const auto& c : cases)
    {
        view.hover = juce::Point<float> (c.x, 300.0f);
        const auto hovered = render();
        // Any changed pixel means something was drawn for the hover. The pixel at y 400 in the
        // pointer's own column checks the pointer line separately.
        EXPECT_EQ (countDifferentPixels (hovered, plain) > 0, c.shown) << c.label;
        EXPECT_EQ (hovered.getPixelAt (static_cast<int> (c.x), 400) != plain.getPixelAt (static_cast<int> (c.x), 400),
                   c.shown)
            << c.label << ": the pointer line";
    }
}

TEST_F (HistoryViewFixture, SpanBarsAboveTheGraph)
{
    MeterPreset preset;
    // A true-peak limit of -1 makes the 0.5 overload an error, and a momentary warning level of
    // -20 makes the -10 stretch a warning.
    preset.MaxTruePeak = -1.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -20.0f;
    meter = FedMeter::make (preset, warnings);
    // 120 s in a 60 s window: loud momentary from 30 s to 70 s (starts before the window), a true-peak overload
    // from 100 s to 100.02 s (under 2 px).
    FedMeter::feed (*meter, 0, 120 * seconds,
                    [] (unsigned long long ms)
                    {
                        const auto loud = ms >= 30 * seconds && ms < 70 * seconds;
                        const auto over = ms >= 100 * seconds && ms < 100 * seconds + 20;
                        return ProgrammeValues{ loud ? -10.0f : -30.0f, -30.0f, over ? 0.5f : -20.0f, -40.0f, 0.0f };
                    });
    tick();
    // Each condition must form exactly one combined span before the pixels are checked.
    ASSERT_EQ (view.combinedWarnings.size(), 1u);
    ASSERT_EQ (view.combinedErrors.size(), 1u);
    const auto image = render();
    const juce::Colour yellow (0xffffe151), red (0xffd92343);
    // Bars lie from y 87 to 92.
    // (The time axis draws its 5 s lines over them at x 0, 100, ..., 800.)
    EXPECT_EQ (image.getPixelAt (1, 90), yellow) << "starts before the window: from x 0";
    // The window covers 60 s to 120 s at 20 px a second. The loud stretch ends at 70 s, which is x
    // 200. The overload starts at 100 s, which is x 800, and its 20 ms would be 0.4 px, so it is
    // widened to 2 px.
    EXPECT_EQ (image.getPixelAt (198, 90), yellow);
    EXPECT_NE (image.getPixelAt (201, 90), yellow);
    EXPECT_EQ (image.getPixelAt (801, 90), red) << "an overload shorter than 2 px is 2 px wide";
    EXPECT_NE (image.getPixelAt (803, 90), red);
    EXPECT_NE (image.getPixelAt (801, 94), red) << "5 pixels high";
}

// After the meter is replaced, the paths bind to the new meter on the first tick. The window and
// the full overview catch up only on the tick after that. Renders in between must still work on
// the mixed state.
TEST_F (HistoryViewFixture, ReplacedMeterShowsFromTheNextTick)
{
    FedMeter::feed (*meter, 0, 40 * 60 * seconds, steadyProgramme);
    // The full overview is decided on the furthest position from the tick before, so it takes a
    // second tick to appear.
    tick();
    tick();
    ASSERT_TRUE (view.previewSection.fullOverview.isVisible());

    meter = FedMeter::make();
    FedMeter::feed (*meter, 0, 10 * seconds, steadyProgramme);
    tick();
    EXPECT_EQ (view.momentaryPath.history.get(), &meter->momentaryHistory);
    EXPECT_EQ (view.rmsPath.history.get(), &meter->rmsHistory);
    // On this first tick the window is no longer the 40-minute one, but it need not yet end at the
    // new 10 s.
    EXPECT_LE (view.viewEndMs, 60 * seconds);
    render();
    tick();
    EXPECT_EQ (view.viewEndMs, 10 * seconds);
    EXPECT_FALSE (view.previewSection.fullOverview.isVisible());
    render();

    // With no meter at all, a tick and a render must still run through.
    meter.reset();
    tick();
    render();
}

// While frozen, a tick neither moves the window nor binds the paths to the meter. The next
// unfrozen tick picks up everything at once.
TEST_F (HistoryViewFixture, FrozenViewChangesNothing)
{
    FedMeter::feed (*meter, 0, 10 * seconds, steadyProgramme);
    view.isFrozen = true;
    tick();
    EXPECT_EQ (view.viewEndMs, 0u);
    EXPECT_EQ (view.momentaryPath.history, nullptr);
    view.isFrozen = false;
    tick();
    EXPECT_EQ (view.viewEndMs, 10 * seconds);
}

// Turning off the live value reaches each of the four series paths on the next tick.
TEST_F (HistoryViewFixture, RunningFlagReachesThePaths)
{
    FedMeter::feed (*meter, 0, 10 * seconds, steadyProgramme);
    view.showLiveValue = false;
    tick();
    for (const auto* path : { &view.momentaryPath, &view.shortTermPath, &view.truePeakPath, &view.rmsPath })
        EXPECT_FALSE (path->drawLiveValue);
}

} // namespace
} // namespace kolu::test::history_view_test
