// One refresh of the history view over a 3-hour history: the tick (five graph paths and the strip's four) and
// the paint of a 1200 x 450 view, reported apart, at the widest zoom (all 3 hours in graph and strip) and at
// the default 50 ms a pixel.
#include "historygraph/HistoryView.h"
#include "look/LookAndFeelOstra.h"
#include "views/historygraph/FedMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
using namespace kolu;

constexpr unsigned long long historyMs = 3ull * 3600 * 1000;
constexpr int viewWidth = 1200, viewHeight = 450;

// A jagged programme: loudness wandering around -23 LUFS with frame-to-frame noise, a silent minute after the
// first hour, and every ten minutes a loud 20-second passage that breaks the warning and error bounds.
test::ProgrammeValues programmeAt (unsigned long long ms)
{
    constexpr auto silence = -std::numeric_limits<float>::infinity();
    if (ms > 3600000 && ms < 3660000)
        return { silence, silence, silence, silence, 0.0f };
    auto noise = static_cast<std::uint32_t> (ms / 20) * 2654435761u;
    noise ^= noise >> 13;
    const auto jitter = static_cast<float> (noise % 1000) / 1000.0f - 0.5f;
    const auto t = static_cast<float> (ms) / 1000.0f;
    const auto loudPassage = ms % 600000 < 20000 ? 9.0f : 0.0f;
    const auto loudness = -25.0f + 4.0f * std::sin (t / 7.0f) + 3.0f * jitter + loudPassage;
    return { loudness, loudness + 0.5f, loudness + 13.0f + 2.0f * jitter, loudness - 3.0f,
             std::min (0.0f, -4.0f - loudness / 4.0f) };
}

struct Scene
{
    Scene()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        MeterPreset preset;
        preset.MaxTruePeak = -1.0f;
        WarningSettings warnings;
        warnings.MaxMomentaryLoudness = -16.0f;
        meter = test::FedMeter::make (preset, warnings);
        test::FedMeter::feed (*meter, 0, historyMs, programmeAt);
        view.stopTimer();
        view.previewSection.stopTimer();
        view.backgroundGradient = juce::ColourGradient::vertical (juce::Colour (0xff1f152e), 0.0f,
                                                                  juce::Colour (0xff0a0612), (float) viewHeight);
        view.setBounds (0, 0, viewWidth, viewHeight);
    }

    // The whole history in the graph and in the strip, or the default scale.
    void zoom (bool wholeHistory)
    {
        converter->horizontalScaling = wholeHistory ? static_cast<float> (historyMs) / viewWidth : 50.0f;
        view.previewSection.overviewMaxLengthMs = wholeHistory ? historyMs : 1800000;
        view.timerCallback();
        view.timerCallback();
    }

    LookAndFeelOstra look;
    std::shared_ptr<ScalingValueConverter> converter = std::make_shared<ScalingValueConverter> (75.3f, 50.0f);
    std::unique_ptr<LoudnessMeter> meter;
    HistoryView view{ converter, meter };
};

// A fresh scene for every benchmark, so that none starts from the window another one left; main tears the last
// one down while the framework is still up.
std::unique_ptr<Scene> currentScene;

Scene& scene()
{
    currentScene.reset();
    currentScene = std::make_unique<Scene>();
    return *currentScene;
}

void BM_HistoryView_Tick (benchmark::State& state)
{
    auto& s = scene();
    s.zoom (state.range (0) != 0);
    for (auto _ : state)
        s.view.timerCallback();
    state.SetLabel (state.range (0) != 0 ? "3 h in view" : "50 ms/px");
    state.counters["warningSpans"] = static_cast<double> (s.view.combinedWarnings.size());
    state.counters["errorSpans"] = static_cast<double> (s.view.combinedErrors.size());
}

void BM_HistoryView_Paint (benchmark::State& state)
{
    auto& s = scene();
    s.zoom (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        s.view.paintEntireComponent (g, false);
    }
    state.SetLabel (state.range (0) != 0 ? "3 h in view" : "50 ms/px");
}

void BM_HistoryView_Refresh (benchmark::State& state)
{
    auto& s = scene();
    s.zoom (state.range (0) != 0);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        s.view.timerCallback();
        juce::Graphics g (image);
        s.view.paintEntireComponent (g, false);
    }
    state.SetLabel (state.range (0) != 0 ? "3 h in view" : "50 ms/px");
}

BENCHMARK (BM_HistoryView_Tick)
    ->Arg (1)
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_HistoryView_Paint)
    ->Arg (1)
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
BENCHMARK (BM_HistoryView_Refresh)
    ->Arg (1)
    ->Arg (0)
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    currentScene.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
