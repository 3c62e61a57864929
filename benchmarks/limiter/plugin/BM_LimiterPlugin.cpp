#include "HistoryTruePeakBrickWallLimiter.h"
#include "KoluLimiterAudioProcessor.h"
#include "resampling/Resampler.h"

#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kolu;

// The limiter plug-in on stereo pink noise 12 dB over full scale at 48 kHz in blocks of 512
// samples, ceiling 0 dBFS, the plug-in's default release: the bare limiting chain (upsampler, limiter, downsampler),
// the engine with its measurements, the processor's processBlock, and the built LV2 bundle through the lilv test host;
// beside them, in the same run, two peer true-peak limiters from Debian's LV2 packages. The ratios of the plug-in to
// its peers and of each layer to the one below are printed at the end.

namespace
{
constexpr double inputRate = 48000.0;
constexpr int inputBlock = 512;
constexpr int pluginDefaultCurve = 2; // the ReleaseCurve parameter's default, so every layer runs alike

const std::vector<float>& programme()
{
    static const auto source = kolu::test::makePinkNoise (static_cast<std::size_t> (inputBlock) * 256, 4.0);
    return source;
}

/** Copies the next block of the programme into both channels. */
struct Feeder
{
    std::vector<float> left = std::vector<float> (inputBlock), right = std::vector<float> (inputBlock);
    std::size_t position = 0;

    void next()
    {
        const auto& source = programme();
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, left.begin());
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, right.begin());
        position = (position + inputBlock) % source.size();
    }
};

void BM_LimitingChain (benchmark::State& state)
{
    const int factor = HistoryTruePeakBrickWallLimiter::oversamplingFactorFor ((float) inputRate);
    const float oversampledRate = (float) inputRate * (float) factor;
    BrickWallLimiter limiter (oversampledRate, inputBlock * factor, 2, 8.0f, 4.0f);
    limiter.SetCeilingDb (0.0);
    limiter.SetReleaseCurveType (pluginDefaultCurve);
    std::vector<std::unique_ptr<Resampler>> up, down;
    std::vector<std::vector<float>> oversampled (2, std::vector<float> ((std::size_t) (inputBlock * factor)));
    std::vector<std::vector<float>> gains = oversampled;
    for (int c = 0; c < 2; ++c)
    {
        up.push_back (std::make_unique<Resampler> ((float) inputRate, oversampledRate, inputBlock));
        down.push_back (std::make_unique<Resampler> (oversampledRate, (float) inputRate, inputBlock * factor));
    }
    float* os[] = { oversampled[0].data(), oversampled[1].data() };
    float* gs[] = { gains[0].data(), gains[1].data() };
    Feeder feeder;
    float* channels[] = { feeder.left.data(), feeder.right.data() };
    for (auto _ : state)
    {
        feeder.next();
        int n = 0;
        for (int c = 0; c < 2; ++c)
            n = up[(std::size_t) c]->process (channels[c], os[c], inputBlock, inputBlock * factor);
        const int m = limiter.ProcessBlock (n, os, gs);
        for (int c = 0; c < 2; ++c)
            benchmark::DoNotOptimize (down[(std::size_t) c]->process (os[c], channels[c], m, inputBlock));
    }
}
BENCHMARK (BM_LimitingChain);

void BM_LimiterEngine (benchmark::State& state)
{
    HistoryTruePeakBrickWallLimiter engine ((float) inputRate, inputBlock, 2, 8.0f, 4.0f, 50, 0);
    engine.SetCeilingDb (0.0);
    engine.SetReleaseCurveType (pluginDefaultCurve);
    Feeder feeder;
    float* channels[] = { feeder.left.data(), feeder.right.data() };
    for (auto _ : state)
    {
        feeder.next();
        benchmark::DoNotOptimize (engine.ProcessBlock (inputBlock, channels));
    }
}
BENCHMARK (BM_LimiterEngine);

void BM_LimiterProcessor (benchmark::State& state)
{
    KoluLimiterAudioProcessor processor;
    processor.prepareToPlay (inputRate, inputBlock);
    juce::AudioBuffer<float> buffer (2, inputBlock);
    juce::MidiBuffer midi;
    Feeder feeder;
    for (auto _ : state)
    {
        feeder.next();
        buffer.copyFrom (0, 0, feeder.left.data(), inputBlock);
        buffer.copyFrom (1, 0, feeder.right.data(), inputBlock);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
BENCHMARK (BM_LimiterProcessor);

void runLv2 (benchmark::State& state, const char* uri, const std::string& bundle,
             const std::vector<std::pair<const char*, float>>& controls)
{
    std::unique_ptr<kolu::test::Lv2TestHost> host;
    try
    {
        host = std::make_unique<kolu::test::Lv2TestHost> (uri, inputRate, inputBlock, bundle);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError (e.what());
        return;
    }
    for (const auto& [symbol, value] : controls)
        if (!host->setControl (symbol, value))
        {
            state.SkipWithError ((std::string ("no control ") + symbol).c_str());
            return;
        }
    state.SetLabel (host->getName());
    Feeder feeder;
    std::vector<float> outLeft (inputBlock), outRight (inputBlock);
    const float* inputs[] = { feeder.left.data(), feeder.right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    for (auto _ : state)
    {
        feeder.next();
        host->process (inputs, outputs, inputBlock);
        benchmark::DoNotOptimize (outLeft.data());
    }
}

void BM_LimiterPluginLv2 (benchmark::State& state)
{
    runLv2 (state, "https://dravin.audio/plugins/kolu-limiter", KOLU_LIMITER_LV2_BUNDLE, {});
}
BENCHMARK (BM_LimiterPluginLv2);

// x42-dpl in its true-peak mode (Debian x42-plugins).
void BM_PeerX42DplTruePeak (benchmark::State& state)
{
    runLv2 (state, "http://gareus.org/oss/lv2/dpl#stereo", {}, { { "threshold", 0.0f }, { "truepeak", 1.0f } });
}
BENCHMARK (BM_PeerX42DplTruePeak);

// lsp-plugins' stereo limiter at full 4x oversampling, no gain boost (Debian lsp-plugins-lv2).
void BM_PeerLspLimiterFourTimes (benchmark::State& state)
{
    constexpr float fullFourTimesThreeLobes = 16.0f;
    runLv2 (state, "http://lsp-plug.in/plugins/lv2/limiter_stereo", {},
            { { "th", 1.0f }, { "ovs", fullFourTimesThreeLobes }, { "boost", 0.0f } });
}
BENCHMARK (BM_PeerLspLimiterFourTimes);

/** Console output as usual, and the mean CPU time per block (steadier than wall time on a shared machine) of every
 * benchmark kept for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                microseconds[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() * 1e6 / benchmark::GetTimeUnitMultiplier (run.time_unit);
    }

    void printRatio (const char* label, const char* numerator, const char* denominator) const
    {
        const auto n = microseconds.find (numerator), d = microseconds.find (denominator);
        if (n != microseconds.end() && d != microseconds.end())
            std::printf ("%-44s %8.2f us vs %8.2f us: ratio %.2f, difference %+.2f us\n", label, n->second, d->second,
                         n->second / d->second, n->second - d->second);
    }

    std::map<std::string, double> microseconds;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatio ("engine over the bare chain", "BM_LimiterEngine", "BM_LimitingChain");
    reporter.printRatio ("processBlock over the engine", "BM_LimiterProcessor", "BM_LimiterEngine");
    reporter.printRatio ("LV2 plug-in over the bare chain", "BM_LimiterPluginLv2", "BM_LimitingChain");
    reporter.printRatio ("LV2 plug-in over x42-dpl (true peak)", "BM_LimiterPluginLv2", "BM_PeerX42DplTruePeak");
    reporter.printRatio ("LV2 plug-in over lsp limiter (4x)", "BM_LimiterPluginLv2", "BM_PeerLspLimiterFourTimes");
    benchmark::Shutdown();
    return 0;
}
