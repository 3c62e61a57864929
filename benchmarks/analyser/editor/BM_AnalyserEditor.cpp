// One tick of the analyser's window and one paint of the whole 1200 x 800 window over a 3-hour history,
// expanded, with every series shown: what the window costs the message thread 20 times a second.
#include "PluginEditor.h"
#include "views/historygraph/FedMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace
{
using namespace kolu;

constexpr unsigned long long historyMs = 3ull * 3600 * 1000;
constexpr int windowWidth = 1200, windowHeight = 800;

// Loudness wandering around -23 LUFS with frame-to-frame noise and a loud passage every ten minutes.
test::ProgrammeValues programmeAt (unsigned long long ms)
{
    auto noise = static_cast<std::uint32_t> (ms / 20) * 2654435761u;
    noise ^= noise >> 13;
    const auto jitter = static_cast<float> (noise % 1000) / 1000.0f - 0.5f;
    const auto t = static_cast<float> (ms) / 1000.0f;
    const auto loudPassage = ms % 600000 < 20000 ? 9.0f : 0.0f;
    const auto loudness = -25.0f + 4.0f * std::sin (t / 7.0f) + 3.0f * jitter + loudPassage;
    return { loudness, loudness + 0.5f, loudness + 13.0f + 2.0f * jitter, loudness - 3.0f, 0.0f };
}

struct Scene
{
    Scene()
    {
        processor.IsSynchronisedToHost.store (false);
        processor.IsButton4Solo.store (true);
        processor.WindowWidth.store (windowWidth);
        processor.WindowHight.store (windowHeight);
        processor.prepareToPlay (48000.0, 512);
        // The histories are written directly: three hours of audio would take minutes to meter.
        test::FedMeter::feed (*processor.getMeter(), 0, historyMs, programmeAt);
        processor.meteringActive.store (true);
        editor = std::make_unique<KoluLoudnessSuiteAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->visualization.historyView.stopTimer();
        editor->visualization.historyView.previewSection.stopTimer();
        editor->setVisible (true);
        editor->timerCallback();
        editor->visualization.historyView.timerCallback();
    }

    ~Scene() { editor.reset(); }

    KoluLoudnessSuiteAudioProcessor processor;
    std::unique_ptr<KoluLoudnessSuiteAudioProcessorEditor> editor;
};

void BM_AnalyserEditor_TickAndPaint (benchmark::State& state)
{
    Scene scene;
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true);
    for (auto _ : state)
    {
        scene.editor->timerCallback();
        scene.editor->visualization.historyView.timerCallback();
        juce::Graphics g (image);
        scene.editor->paintEntireComponent (g, false);
    }
}

BENCHMARK (BM_AnalyserEditor_TickAndPaint)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
