/*
 * Tests how the analyser's Visualization lays out its history graph, scales and meter bars for
 * different input counts and widths, and how it behaves while running. Each test builds a
 * processor and a view, sets the view's bounds, calls update() where readings matter, and then
 * checks the public child components. The other checks cover the target line following the
 * vertical scaling, bars fed from a processor and falling once metering stops, the RMS warning
 * levels, pausing while hidden, and the hover line. PointedVisualization lets a test set the
 * pointer position, so hover can be tested without a mouse.
 */
#include "EditorTestSupport.h"

namespace kolu::visualization_test
{
namespace
{
// A Visualization whose pointer position comes from a field the test sets, so each case can put
// the pointer anywhere or take it away.
class PointedVisualization : public Visualization
{
public:
    using Visualization::Visualization;
    std::optional<juce::Point<int>> pointer;

protected:
    // Returning nullopt stands for a pointer that is away from the view.
    std::optional<juce::Point<int>> getPointerPosition() const override { return pointer; }
};

TEST (AnalyserVisualization, LaysOutMetersForTheInputsAndWidth)
{
    // One layout case: scaleX is the expected x of the graph scale, and channelWidth is the
    // expected width of each left-channel bar.
    struct Case
    {
        int inputs, width;
        bool graph;
        int scaleX, channelWidth;
    };
    // The scale's x is width - 135 at every width here, and bars are 7 pixels wide for two inputs
    // and 15 otherwise. For example, with 2 inputs at 600 wide, the scale spans 465 to 485, true
    // peak left is at 485 and right at 492, so x is 499. Short-term is then at 509, momentary at
    // 534, RMS left at 559, and the meter scale at 499 + 60 + 7 + 7 = 573.
    const Case cases[] = {
        { 1, 140, false, 5, 15 }, { 1, 141, true, 6, 15 }, { 1, 600, true, 465, 15 },
        { 2, 140, false, 5, 7 },  { 2, 141, true, 6, 7 },  { 2, 600, true, 465, 7 },
        { 6, 140, false, 5, 15 }, { 6, 141, true, 6, 15 }, { 6, 600, true, 465, 15 },
    };
    for (const auto& c : cases)
    {
        KoluLoudnessSuiteAudioProcessor processor;
        // The input count is only set when it differs from 2, so a fresh processor is expected to
        // start with two inputs.
        if (c.inputs != 2)
        {
            ASSERT_TRUE (test::setInputCount (processor, c.inputs));
        }
        Visualization view (processor);
        view.setVisible (true);
        view.setBounds (0, 0, c.width, 400);
        const auto label = juce::String (c.inputs) + " inputs, " + juce::String (c.width) + " wide";

        // The meters take the right 140 pixels, so the history graph only appears from 141 pixels
        // wide, where it is 1 pixel wide.
        EXPECT_EQ (view.historyView.isVisible(), c.graph) << label;
        if (c.graph)
        {
            EXPECT_EQ (view.historyView.getBounds(), juce::Rectangle<int> (0, 0, c.width - 140, 400)) << label;
        }
        // Every meter column starts 100 pixels down and is 300 high in a 400-high view.
        EXPECT_EQ (view.graphScale.getBounds(), juce::Rectangle<int> (c.scaleX, 100, 20, 300)) << label;
        const bool stereo = c.inputs == 2;
        // x walks left to right through the meter strip, starting just past the 20-pixel graph
        // scale.
        auto x = c.scaleX + 20;
        EXPECT_EQ (view.truePeakMeterLeft.getBounds(), juce::Rectangle<int> (x, 100, c.channelWidth, 300)) << label;
        x += c.channelWidth;
        if (stereo)
        {
            EXPECT_EQ (view.truePeakMeterRight.getBounds(), juce::Rectangle<int> (x, 100, 7, 300)) << label;
            x += 7;
        }
        // The loudness bars are only checked by x, at offsets 10 and 35 past the true peak bars.
        EXPECT_EQ (view.shortTermMeter.getX(), x + 10) << label;
        EXPECT_EQ (view.momentaryMeter.getX(), x + 35) << label;
        EXPECT_EQ (view.rmsMeterLeft.getBounds(), juce::Rectangle<int> (x + 60, 100, c.channelWidth, 300)) << label;
        // Step past the 60-pixel gap that holds the loudness bars, then past the RMS bars, to
        // reach the meter scale.
        x += 60 + c.channelWidth;
        if (stereo)
            x += 7;
        EXPECT_EQ (view.meterScale.getBounds(), juce::Rectangle<int> (x, 100, 20, 300)) << label;
        EXPECT_EQ (view.truePeakMeterRight.isVisible(), stereo) << label;
        EXPECT_EQ (view.rmsMeterRight.isVisible(), stereo) << label;
        // The horizontal lines run from the left edge up to the meter scale.
        EXPECT_EQ (view.horizontalLines.getBounds(), juce::Rectangle<int> (0, 100, x, 300)) << label;
    }
}

// The converter gives a 0..1 fraction measured from the bottom, so the y from the top is height *
// (1 - fraction). For example, a height of 300 and a fraction of 0.75 give y = 75.
float expectedTargetY (const Visualization& view, float target)
{
    return (float) view.horizontalLines.getHeight() * (1.0f - view.converter->GetFloatFromLufs (target));
}

TEST (AnalyserVisualization, MovesTheTargetLineWithTheScaling)
{
    KoluLoudnessSuiteAudioProcessor processor;
    Visualization view (processor);
    view.setBounds (0, 0, 600, 400);
    const auto target = processor.getCurrentPreset().preset.TargetIntegratedLoudness;
    EXPECT_FLOAT_EQ (view.horizontalLines.referenceY, expectedTargetY (view, target));

    // Only the notification makes the view react; setting the field alone would leave the line
    // where it was.
    view.converter->verticalScaling = 40.0f; // as a drag on a scale leaves it
    view.converter->notifyVerticalScalingChanged();
    EXPECT_FLOAT_EQ (view.horizontalLines.referenceY, expectedTargetY (view, target));
    EXPECT_EQ (view.horizontalLines.lines, view.meterScale.getVisibileNumberYValues());
    // After the rescale, the momentary path's buildCache is expected to be 0.
    EXPECT_EQ (view.historyView.momentaryPath.buildCache, 0u);
}

TEST (AnalyserVisualization, FeedsEachBarFromItsRing)
{
    test::FedProcessor fed;
    PointedVisualization view (fed.processor);
    view.setVisible (true);
    view.setBounds (0, 0, 600, 400);
    fed.feed (2.0, -6.0f);
    // Waits until the fed audio has been drained, so update() has readings to show.
    ASSERT_TRUE (fed.drained());

    view.update();
    // Each of the six bars must be above half scale after a -6 level.
    for (auto* meter : { &view.momentaryMeter, &view.shortTermMeter, &view.truePeakMeterLeft, &view.truePeakMeterRight,
                         &view.rmsMeterLeft, &view.rmsMeterRight })
        EXPECT_GT (meter->getLevel(), 0.5f);
    EXPECT_NEAR (view.truePeakMeterLeft.getLevel(), view.converter->GetFloatFromLufs (-6.0f), 0.02f);
    EXPECT_EQ (view.truePeakMeterLeft.getLevel(), view.truePeakMeterRight.getLevel());

    // Once metering stops, each update() lowers a bar by exactly 0.01 instead of reading a new
    // value.
    fed.processor.meteringActive.store (false);
    const auto before = view.truePeakMeterLeft.getLevel();
    view.update();
    EXPECT_NEAR (view.truePeakMeterLeft.getLevel(), before - 0.01f, 1e-5f) << "stopped: the bars fall";
}

TEST (AnalyserVisualization, GivesBothRmsBarsTheSameBounds)
{
    test::FedProcessor fed;
    Visualization view (fed.processor);
    view.setVisible (true);
    view.setBounds (0, 0, 600, 400);
    view.update();
    const auto warnings = fed.processor.getCurrentPreset().warnings;
    // Both RMS bars take MaxRMS and MinRMS from the preset's warnings, while the momentary bar's
    // error level is 0.
    EXPECT_EQ (view.rmsMeterLeft.errorLevelDb, warnings.MaxRMS);
    EXPECT_EQ (view.rmsMeterRight.errorLevelDb, warnings.MaxRMS) << "one level, one colour";
    EXPECT_EQ (view.rmsMeterRight.lowerLevelDb, warnings.MinRMS);
    EXPECT_EQ (view.momentaryMeter.errorLevelDb, 0.0f);
}

TEST (AnalyserVisualization, OnlyPausesWhileHidden)
{
    test::FedProcessor fed;
    Visualization view (fed.processor);
    view.setBounds (0, 0, 600, 400);
    view.setVisible (false);
    // The audio is fed while the view is hidden; update() must freeze the history, pause the
    // preview and leave the bars at 0.
    fed.feed (1.0, -6.0f);
    ASSERT_TRUE (fed.drained());
    view.update();
    EXPECT_TRUE (view.historyView.isFrozen);
    EXPECT_TRUE (view.historyView.previewSection.isPaused);
    EXPECT_EQ (view.truePeakMeterLeft.getLevel(), 0.0f) << "nothing read while hidden";

    // Showing the view again unfreezes it, and the next update() reads the fed levels.
    view.setVisible (true);
    view.update();
    EXPECT_FALSE (view.historyView.isFrozen);
    EXPECT_FALSE (view.historyView.previewSection.isPaused);
    EXPECT_GT (view.truePeakMeterLeft.getLevel(), 0.0f);
}

TEST (AnalyserVisualization, ShowsTheHoverLineOnlyBelowTheTopOfTheMeters)
{
    KoluLoudnessSuiteAudioProcessor processor;
    PointedVisualization view (processor);
    view.setVisible (true);
    view.setBounds (0, 0, 600, 400);

    struct Case
    {
        std::optional<juce::Point<int>> pointer;
        bool shown;
    };
    // y = 100 is the top of the meters and does not count, while y = 101 does. A pointer in the
    // header at y = 20, or no pointer at all, hides the line.
    const Case cases[] = { { juce::Point<int> (50, 100), false },
                           { juce::Point<int> (50, 20), false },
                           { juce::Point<int> (50, 101), true },
                           { std::nullopt, false } };
    for (const auto& c : cases)
    {
        view.pointer = c.pointer;
        view.update();
        EXPECT_EQ (view.hoverLine.isVisible(), c.shown) << (c.pointer ? c.pointer->toString() : "away");
        EXPECT_EQ (view.meterScale.showMouseLevel, c.shown);
        if (c.shown)
        {
            // The hover line is a 1-pixel strip across the whole width, at the pointer's y.
            EXPECT_EQ (view.hoverLine.getBounds(), juce::Rectangle<int> (0, c.pointer->y, 600, 1));
        }
    }
}
} // namespace
} // namespace kolu::visualization_test
