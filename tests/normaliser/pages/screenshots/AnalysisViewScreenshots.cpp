// The analysis read-out without a meter, in the middle of an analysis, and after analyses that ended above,
// within and below the preset's tolerance.
#include "Visualization.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <cmath>
#include <numbers>

namespace kolu::screenshots
{
namespace
{
// A meter and the view over it, ticked once laid out, as the window would after a few timer ticks.
class AnalysisScene : public juce::Component
{
public:
    explicit AnalysisScene (std::unique_ptr<LoudnessMeter> meterToShow) : meter (std::move (meterToShow))
    {
        view.stopTimer();
        view.historyView.stopTimer();
        view.historyView.previewSection.stopTimer();
        addAndMakeVisible (view);
    }

    void resized() override
    {
        view.setBounds (getLocalBounds());
        for (int tick = 0; tick < 3; ++tick)
        {
            view.timerCallback();
            view.historyView.timerCallback();
        }
    }

    std::unique_ptr<LoudnessMeter> meter;
    Visualization view{ meter };
};

// Seconds of a 997 Hz tone on both channels at an amplitude that measures about this loudness, with a
// louder second from 20 s to 21 s that breaks the short-term limit and the momentary alert bound.
std::unique_ptr<LoudnessMeter> measuredTone (float loudness, int secondsToMeasure)
{
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 4800;
    MeterPreset preset;
    preset.Name = "EBU R-128";
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -24.0f;
    preset.MaxTruePeak = -1.0f;
    preset.ShortTermLoudnessLimit = -18.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -16.0f;
    warnings.MinRMS = -40.0f;
    auto meter = std::make_unique<SingleThreadedLoudnessMeter> (LimiterConfiguration{}, rate, blockSize,
                                                                ChannelConfiguration (Stereo), preset, warnings, 300);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    unsigned long long sample = 0;
    for (int block = 0; block < secondsToMeasure * 10; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const bool loud = sample >= 20 * 48000 && sample < 21 * 48000;
            const auto amplitude = std::pow (10.0, (loud ? -12.0 : loudness) / 20.0);
            left[(size_t) i] = right[(size_t) i] =
                static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * 997.0 * (double) sample / rate));
        }
        meter->ProcessBlock (blockSize, channels);
        // The analysis worker's rhythm: the results every half second and at the end.
        if (block % 5 == 4)
        {
            meter->updateIntegratedLoudness();
            meter->updateLoudnessRange();
        }
    }
    meter->updateIntegratedLoudness();
    meter->updateLoudnessRange();
    return meter;
}

const Registration empty{ { "analysis-view-empty", 800, 500,
                            [] { return std::make_unique<AnalysisScene> (nullptr); } } };
const Registration midAnalysis{ { "analysis-view-mid-analysis", 800, 500,
                                  [] { return std::make_unique<AnalysisScene> (measuredTone (-23.0f, 24)); } } };
const Registration above{ { "analysis-view-finished-above", 800, 500,
                            [] { return std::make_unique<AnalysisScene> (measuredTone (-20.5f, 60)); } } };
const Registration within{ { "analysis-view-finished-within", 800, 500,
                             [] { return std::make_unique<AnalysisScene> (measuredTone (-23.5f, 60)); } } };
const Registration below{ { "analysis-view-finished-below", 400, 360,
                            [] { return std::make_unique<AnalysisScene> (measuredTone (-30.0f, 60)); } } };

} // namespace
} // namespace kolu::screenshots
