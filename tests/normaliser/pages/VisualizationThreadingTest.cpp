/*
 * Shares one meter between SteppedToneFeed's worker and the view. tickWhileFeeding gets two
 * callbacks: one recomputes the meter's integrated loudness and range, and the other ticks both
 * view timers and paints. Afterwards the short-term and true-peak buttons must show errors, and
 * the integrated label must show the meter's final value.
 */
#include "Visualization.h"

#include "support/SteppedToneFeed.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

namespace kolu::test::visualization_threading_test
{
namespace
{

// A worker measures a file while the message thread ticks and paints the read-out over the same meter. Run
// under the thread sanitizer.
TEST (VisualizationThreading, ViewTicksWhileAWorkerFeedsTheMeter)
{
    MeterPreset preset;
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    std::unique_ptr<LoudnessMeter> meter = SteppedToneFeed::makeMeter (preset);

    Visualization view (meter);
    // With the timers stopped, the view runs only from the callbacks below.
    view.stopTimer();
    view.historyView.stopTimer();
    view.historyView.previewSection.stopTimer();

    SteppedToneFeed::tickWhileFeeding (
        *meter,
        [&]
        {
            meter->updateIntegratedLoudness();
            meter->updateLoudnessRange();
        },
        [&]
        {
            view.timerCallback();
            view.historyView.timerCallback();
            renderComponent (view, 600, 400);
        });
    // One more tick after feeding ends, so the labels catch the final value, formatted to one
    // decimal.
    view.timerCallback();
    EXPECT_EQ (view.shortTermButton.getValueWarning(), ValueIndicatorButton::error);
    EXPECT_EQ (view.truePeakButton.getValueWarning(), ValueIndicatorButton::error);
    EXPECT_EQ (view.integratedValueLabel.getText(), juce::String (meter->integratedLoudness.load(), 1));
}

} // namespace
} // namespace kolu::test::visualization_threading_test
