/*
 * Tests the limiter visualization: a column of scale, channel meters and gain-reduction meter at
 * the right, with the history graph to its left, plus the threshold and hover lines. The fixture
 * prepares the processor at 48 kHz with 480-sample blocks. It stops both of the history view's
 * timers so only `refresh` changes state, and shows the view at 740×550. `useEngineWith` swaps the
 * processor's engine and refreshes, which rebuilds the channel meters for the new channel count.
 * The destructor releases the processor's resources.
 */
#include "LimiterVisualization.h"

#include "EngineFixture.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolu::test::limiter_visualization_test
{
namespace
{
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

class PointedVisualization : public limiter::Visualization
{
public:
    using limiter::Visualization::Visualization;
    // Empty means no pointer; read through the overridden `getHoverPosition` at each refresh.
    std::optional<juce::Point<int>> pointer;

protected:
    std::optional<juce::Point<int>> getHoverPosition() const override { return pointer; }
};

struct VisualizationFixture : ::testing::Test
{
    VisualizationFixture()
    {
        processor.prepareToPlay (48000.0, 480);
        view.historyView.stopTimer();
        view.historyView.preview.stopTimer();
        view.setVisible (true); // as the editor shows it
        view.setBounds (0, 0, 740, 550);
    }
    ~VisualizationFixture() override { processor.releaseResources(); }

    void useEngineWith (int channels)
    {
        processor.getEngineSlot().replace (makeIdleEngine (channels));
        view.refresh();
    }

    KoluLimiterAudioProcessor processor;
    PointedVisualization view{ processor };
};

// `columnGeometry` is static. Up to 4 channels (0 included) the meters are 15 wide with 10 gaps; 5
// channels narrow only the gap to 5; 6 and 8 channels shrink the meters too.
TEST (VisualizationColumn, MeterWidthAndGapPerChannelCount)
{
    struct Case
    {
        int channels, width, gap;
    };
    const Case cases[] = { { 0, 15, 10 }, { 1, 15, 10 }, { 2, 15, 10 }, { 4, 15, 10 },
                           { 5, 15, 5 },  { 6, 14, 2 },  { 8, 10, 2 } };
    for (const auto& c : cases)
    {
        const auto geometry = limiter::Visualization::columnGeometry (c.channels);
        EXPECT_EQ (geometry.meterWidth, c.width) << c.channels;
        EXPECT_EQ (geometry.gap, c.gap) << c.channels;
    }
}

TEST_F (VisualizationFixture, ColumnLayoutFollowsTheEngine)
{
    struct Case
    {
        int channels, width, gap;
    };
    // The last case goes back to 2 channels after 8, so the meters must be rebuilt downward as
    // well as up.
    const Case cases[] = { { 1, 15, 10 }, { 2, 15, 10 }, { 5, 15, 5 }, { 6, 14, 2 }, { 8, 10, 2 }, { 2, 15, 10 } };
    for (const auto& c : cases)
    {
        useEngineWith (c.channels);
        ASSERT_EQ (view.channelMeters.size(), static_cast<size_t> (c.channels));
        // The column is the rightmost 140 px, offset by half a gap. For 5 channels, 600 + 5 / 2 =
        // 602 by integer division.
        const auto columnLeft = 740 - 140 + c.gap / 2;
        EXPECT_EQ (view.graphScale.getBounds(), juce::Rectangle<int> (columnLeft, 100, 20, 450)) << c.channels;
        // After the 20-wide graph scale, each meter advances x by width + gap; the gain-reduction
        // meter follows the last one, and the meter scale starts at its right edge.
        auto x = columnLeft + 20;
        for (const auto& meter : view.channelMeters)
        {
            EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (x, 100, c.width, 450)) << c.channels;
            x += c.width + c.gap;
        }
        EXPECT_EQ (view.gainReductionMeter.getBounds(), juce::Rectangle<int> (x, 100, c.width, 450)) << c.channels;
        EXPECT_EQ (view.meterScale.getX(), x + c.width) << c.channels;
        // One dash per channel meter plus one for the gain-reduction meter.
        EXPECT_EQ (view.horizontalLines.dashCount, c.channels + 1);
        EXPECT_EQ (view.horizontalLines.dashLength, c.width);
        EXPECT_EQ (view.horizontalLines.getBounds(), juce::Rectangle<int> (0, 100, view.meterScale.getX(), 450));
        EXPECT_EQ (view.historyView.getBounds(), juce::Rectangle<int> (0, 0, 600, 550));
    }
}

// With the meters removed by hand, `resized` falls back to 0-channel geometry: a 15-wide
// gain-reduction meter and a single dash.
TEST_F (VisualizationFixture, WithoutChannelMetersTheGainReductionMeterStandsAlone)
{
    for (auto& meter : view.channelMeters)
        view.removeChildComponent (meter.get());
    view.channelMeters.clear();
    view.resized();
    EXPECT_EQ (view.gainReductionMeter.getWidth(), 15);
    EXPECT_GT (view.gainReductionMeter.getX(), view.graphScale.getRight());
    EXPECT_EQ (view.horizontalLines.dashCount, 1);
}

TEST_F (VisualizationFixture, NarrowViewHidesTheGraph)
{
    // At 140 wide the column takes the whole width, so the graph hides and the scale sits at 0 +
    // 10 / 2 = 5; one pixel more shows the graph again.
    view.setBounds (0, 0, 140, 300);
    EXPECT_FALSE (view.historyView.isVisible());
    EXPECT_EQ (view.graphScale.getX(), 5);
    view.setBounds (0, 0, 141, 300);
    EXPECT_TRUE (view.historyView.isVisible());
}

TEST_F (VisualizationFixture, ThresholdLine)
{
    struct Case
    {
        float threshold;
        float expectedY;
        const char* label;
    };
    // Meters run from y 100 to 550 (450 high) at the default vertical scaling of 16.
    const Case cases[] = {
        { 0.0f, 100.0f, "0 dBFS: the top of the meters" },
        { -60.0f, 550.0f - 450.0f * std::pow (10.0f, -60.0f / 16.0f), "-60 dBFS: within a pixel of the bottom" },
        { minusInfinity, 550.0f, "minus infinity: the bottom edge" },
    };
    // The line's y is 550 - 450 × 10^(dB / 16). 0 dB gives 100, and -infinity makes the power 0,
    // giving 550.
    for (const auto& c : cases)
    {
        view.setThresholdline (c.threshold);
        const auto line = view.thresholdLine.getRectangle().getBoundingBox();
        EXPECT_NEAR (line.getY(), c.expectedY, 1.0e-3f) << c.label;
        EXPECT_EQ (line.getX(), static_cast<float> (view.graphScale.getX())) << c.label;
        EXPECT_EQ (line.getRight(), 740.0f) << c.label;
    }
    // After the -infinity case the line must still sit on the bottom edge, within a pixel.
    EXPECT_GT (view.thresholdLine.getRectangle().getBoundingBox().getY(), 549.0f - 1.0f);

    // A changed vertical scaling moves the line at the next refresh.
    view.setThresholdline (-20.0f);
    const auto before = view.thresholdLine.getRectangle().getBoundingBox().getY();
    // With a scaling of 40, 10^(-20/40) ≈ 0.316 is far above 10^(-20/16) ≈ 0.056, so the line
    // rises.
    view.converter->verticalScaling = 40.0f;
    view.refresh();
    EXPECT_LT (view.thresholdLine.getRectangle().getBoundingBox().getY(), before);
}

TEST_F (VisualizationFixture, ThresholdStartsAtTheProcessorsThreshold)
{
    // The view reads the processor's threshold when it is constructed.
    processor.thresholdDb = -14.0f;
    PointedVisualization other (processor);
    EXPECT_EQ (other.threshold, -14.0f);
}

TEST_F (VisualizationFixture, HoverLineBelowTheMeterTop)
{
    // y 250 lies below the meter top at 100, so a full-width, 1 px line is drawn there; y 100
    // itself counts as not below and hides it.
    view.pointer = juce::Point<int> (300, 250);
    view.refresh();
    EXPECT_TRUE (view.hoverLine.isVisible());
    EXPECT_TRUE (view.meterScale.showMouseLevel);
    EXPECT_TRUE (view.graphScale.showMouseLevel);
    EXPECT_EQ (view.hoverLine.getRectangle().getBoundingBox(), juce::Rectangle<float> (0.0f, 250.0f, 740.0f, 1.0f));

    view.pointer = juce::Point<int> (300, 100);
    view.refresh();
    EXPECT_FALSE (view.hoverLine.isVisible());
    EXPECT_FALSE (view.meterScale.showMouseLevel);
}

// Hiding pauses the graph and its preview and stops `viewRunning` even while limiting is active;
// showing the view again restores all three at the next refresh.
TEST_F (VisualizationFixture, HiddenViewOnlyPausesTheGraph)
{
    view.setVisible (false);
    processor.limitingActive = true;
    view.refresh();
    EXPECT_TRUE (view.historyView.viewPaused);
    EXPECT_TRUE (view.historyView.preview.isPaused);
    EXPECT_FALSE (view.historyView.viewRunning);

    view.setVisible (true);
    view.refresh();
    EXPECT_FALSE (view.historyView.viewPaused);
    EXPECT_FALSE (view.historyView.preview.isPaused);
    EXPECT_TRUE (view.historyView.viewRunning);
}

// Display values are pushed under the same mutexes that guard them in the engine.
TEST_F (VisualizationFixture, MetersFallWhileLimitingIsPaused)
{
    auto engine = makeIdleEngine (2);
    {
        const std::lock_guard lock (engine->channelTruePeakMutex);
        engine->channelTruePeakDisplay[0].push_back (-1.0f);
        engine->channelTruePeakDisplay[1].push_back (-3.0f);
    }
    {
        const std::lock_guard lock (engine->gainReductionDisplayMutex);
        engine->gainReductionDisplay.push_back (-6.0f);
    }
    processor.getEngineSlot().replace (engine);
    processor.limitingActive = true;
    view.refresh();
    const auto level = view.channelMeters[0]->getLevel();
    // The meter level is 10^(dB / 16), so the -1 dB peak gives 10^(-1/16).
    EXPECT_FLOAT_EQ (level, std::pow (10.0f, -1.0f / 16.0f));
    EXPECT_GT (view.channelMeters[0]->getLevel(), view.channelMeters[1]->getLevel());
    const auto reduction = view.gainReductionMeter.getGainReduction();
    EXPECT_GT (reduction, 0.0f);
    EXPECT_EQ (view.gainReductionMeter.getLevel(), 0.0f) << "only the red fill shows";

    // With limiting off, one refresh lowers the level and the gain reduction by 0.01 each instead
    // of reading new values.
    processor.limitingActive = false;
    view.refresh();
    EXPECT_NEAR (view.channelMeters[0]->getLevel(), level - 0.01f, 1.0e-6f);
    EXPECT_NEAR (view.gainReductionMeter.getGainReduction(), reduction - 0.01f, 1.0e-6f);
}

TEST_F (VisualizationFixture, ARefreshWithoutEngineLeavesTheMeters)
{
    // With no engine, a refresh keeps the meters it has and does not pause the graph.
    processor.getEngineSlot().replace (nullptr);
    const auto meters = view.channelMeters.size();
    view.refresh();
    EXPECT_EQ (view.channelMeters.size(), meters);
    EXPECT_FALSE (view.historyView.viewPaused);
}

TEST_F (VisualizationFixture, ScalesDragWithinTheLimitersRange)
{
    EXPECT_EQ (view.meterScale.minimumVerticalScaling, 10.0f);
    EXPECT_EQ (view.meterScale.maximumVerticalScaling, 100.0f);
    EXPECT_EQ (view.graphScale.maximumVerticalScaling, 100.0f);
    EXPECT_FALSE (view.meterScale.highlightFirstLabel);
    EXPECT_EQ (view.meterScale.labelColour, juce::Colour (0xff8c8c8c));
}

// The orange threshold line is drawn over the gain-reduction meter at the line's own row.
TEST_F (VisualizationFixture, RendersTheColumn)
{
    useEngineWith (2);
    view.setThresholdline (-6.0f);
    view.backgroundGradient =
        juce::ColourGradient::vertical (juce::Colour (0xff23183e), 0.0f, juce::Colour (0xff080016), 550.0f);
    const auto image = renderComponent (view, 740, 550);
    const auto y = static_cast<int> (view.thresholdLine.getRectangle().getBoundingBox().getY());
    const auto orange = image.getPixelAt (view.gainReductionMeter.getX() + 5, y);
    EXPECT_GT (orange.getRed(), 200);
    EXPECT_GT (orange.getGreen(), 100);
    EXPECT_LT (orange.getBlue(), 60);
}

} // namespace
} // namespace kolu::test::limiter_visualization_test
