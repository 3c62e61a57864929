// The history view over a measured programme with the read-out shown, and over a 40-minute history with the
// full overview above the strip.
#include "historygraph/FedMeter.h"
#include "historygraph/HistoryView.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "screenshots/ScreenshotCatalogue.h"

#include <cmath>
#include <numbers>

namespace kolu::screenshots
{
namespace
{
class PointedHistoryView : public HistoryView
{
public:
    using HistoryView::HistoryView;
    std::optional<juce::Point<float>> pointer;

protected:
    // Returns the fixed pointer rather than the real mouse, so the read-out is drawn at a chosen
    // spot in every capture.
    std::optional<juce::Point<float>> getHoverPosition() const override { return pointer; }
};

// A meter and its view, ticked once laid out, as the owning page would after a few timer ticks.
class HistoryScene : public juce::Component
{
public:
    explicit HistoryScene (std::unique_ptr<LoudnessMeter> meterToShow) : meter (std::move (meterToShow))
    {
        // Both timers are stopped so the view changes only through the three explicit ticks in
        // resized.
        view.stopTimer();
        view.previewSection.stopTimer();
        view.backgroundGradient =
            juce::ColourGradient::vertical (juce::Colour (0xff23183e), 0.0f, juce::Colour (0xff0d0818), 450.0f);
        addAndMakeVisible (view);
    }

    void resized() override
    {
        view.setBounds (getLocalBounds());
        // Three ticks after each layout bring the view to the state a running page reaches.
        for (int tick = 0; tick < 3; ++tick)
            view.timerCallback();
    }

    // converter and meter are declared before view, so both exist when the view is constructed
    // from them.
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    std::unique_ptr<LoudnessMeter> meter;
    PointedHistoryView view{ converter, meter };
};

// 60 s of a 997 Hz tone: quiet, a silent hole, a loud burst that breaks the warnings and the short-term limit
// with a true-peak overload in it, quiet again.
std::unique_ptr<LoudnessMeter> measuredProgramme()
{
    // 600 blocks of 4800 samples make 2,880,000 samples, which is 60 s at 48 kHz.
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 4800;
    MeterPreset preset;
    preset.MaxTruePeak = -1.0f;
    preset.ShortTermLoudnessLimit = -12.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -14.0f;
    warnings.MaxShortTermLoudness = -16.0f;
    auto meter = std::make_unique<SingleThreadedLoudnessMeter> (LimiterConfiguration{}, rate, blockSize,
                                                                ChannelConfiguration (Stereo), preset, warnings, 300);
    // Amplitude over time: 0.08 until 18 s, silence from 18 to 26 s, 0.45 until 40 s with 0.98
    // from 33 to 34 s, then 0.1.
    const auto peakAt = [] (double t)
    {
        if (t < 18.0)
            return 0.08;
        if (t < 26.0)
            return 0.0;
        if (t < 40.0)
            return t >= 33.0 && t < 34.0 ? 0.98 : 0.45;
        return 0.1;
    };
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };
    unsigned long long sample = 0;
    for (int block = 0; block < 600; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            // Time comes from a running sample count as double, so the sine stays continuous
            // across block edges.
            const auto t = static_cast<double> (sample) / rate;
            // Both channels carry the same signal.
            left[(size_t) i] = right[(size_t) i] =
                static_cast<float> (peakAt (t) * std::sin (2.0 * std::numbers::pi * 997.0 * t));
        }
        meter->ProcessBlock (blockSize, channels);
    }
    return meter;
}

std::unique_ptr<juce::Component> programmeWithReadout()
{
    auto scene = std::make_unique<HistoryScene> (measuredProgramme());
    // The read-out point in the 1200 × 450 scene, within the part of the graph after the burst.
    scene->view.pointer = juce::Point<float> (870.0f, 260.0f);
    return scene;
}

std::unique_ptr<juce::Component> fortyMinutes()
{
    MeterPreset preset;
    preset.MaxTruePeak = -1.0f;
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = -16.0f;
    auto meter = test::FedMeter::make (preset, warnings);
    test::FedMeter::feed (
        *meter, 0, 40 * 60000,
        [] (unsigned long long ms)
        {
            const auto t = static_cast<float> (ms) / 1000.0f;
            // From 12 to 15 minutes every value is minus infinity, a silent stretch in the long
            // history.
            if (ms > 12 * 60000 && ms < 15 * 60000)
                return test::ProgrammeValues{ -std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(), 0.0f };
            // Two sines around -23 keep the main value between -31 and -15.
            const auto loudness = -23.0f + 5.0f * std::sin (t / 3.0f) + 3.0f * std::sin (t * 1.7f);
            return test::ProgrammeValues{ loudness, loudness + 1.0f, loudness + 13.0f, loudness - 4.0f, 0.0f };
        });
    return std::make_unique<HistoryScene> (std::move (meter));
}

// The factories are plain functions here, passed in place of lambdas.
const Registration programme{ { "history-view-programme", 1200, 450, programmeWithReadout } };
const Registration longHistory{ { "history-view-40-minutes", 1200, 450, fortyMinutes } };
} // namespace
} // namespace kolu::screenshots
