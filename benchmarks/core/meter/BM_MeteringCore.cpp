#include "meter/MeteringCore.h"
#include "simd/SimdLevel.h"
#include "weighting/KWeightingFilter.h"

#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kolu;

// The whole metering core on stereo pink noise at 48 kHz in blocks of 512 samples: without a
// limiter, limiting, and with the limiter in bypass; beside it, in the same run, two peer true-peak
// limiters from Debian's LV2 packages on the same signal, rate, block length and ceiling. Items are
// input samples per channel, so "realTimeFactor" is how many times faster than real time the stereo
// stream is processed.

namespace
{
// The level the kernels run at, in the report's context (scripts/benchmarks.sh --levels prints it).
[[maybe_unused]] const bool levelReported = []
{
    benchmark::AddCustomContext ("simd_level", simd::nameOf (simd::activeLevel()));
    return true;
}();

constexpr float inputRate = 48000.0f;
constexpr int inputBlock = 512;

constexpr float ceilingDb = -6.0f;

void reportRealTimeFactor (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * inputBlock);
    state.counters["realTimeFactor"] = benchmark::Counter (inputBlock / static_cast<double> (inputRate),
                                                           benchmark::Counter::kIsIterationInvariantRate);
}

void runCore (benchmark::State& state, LimiterConfiguration limiter)
{
    ChannelConfiguration stereo (Stereo);
    MeteringCore core (limiter, inputRate, inputBlock, stereo, 300, std::make_unique<KWeightingFilter> (2, inputRate),
                       false, 60, 1, 0);
    const auto source = kolu::test::makePinkNoise (static_cast<std::size_t> (inputBlock) * 256, 1.0);
    std::vector<float> left (inputBlock), right (inputBlock);
    float* channels[] = { left.data(), right.data() };
    std::size_t position = 0;
    HistoryValue value;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, left.begin());
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, right.begin());
        position = (position + inputBlock) % source.size();
        benchmark::DoNotOptimize (core.ProcessBlock (inputBlock, channels));

        // Drain as an owner would, so that full queues do not make the work cheaper.
        for (auto* queue : { &core.momentaryQueue, &core.shortTermQueue, &core.truePeakQueue, &core.rmsQueue,
                             &core.gainReductionQueue })
            while (queue->pop (value))
                ;
        for (auto* list : { &core.channelTruePeakQueues, &core.channelRmsQueues, &core.channelGainReductionQueues })
            for (auto& queue : *list)
                while (queue->pop (value))
                    ;
    }
    reportRealTimeFactor (state);
}

void BM_MeteringCoreWithoutLimiter (benchmark::State& state) { runCore (state, {}); }
BENCHMARK (BM_MeteringCoreWithoutLimiter);

void BM_MeteringCoreLimiting (benchmark::State& state) { runCore (state, { true, true, 10.0f, 5.0f, ceilingDb }); }
BENCHMARK (BM_MeteringCoreLimiting);

void BM_MeteringCoreLimiterInBypass (benchmark::State& state)
{
    runCore (state, { true, false, 10.0f, 5.0f, ceilingDb });
}
BENCHMARK (BM_MeteringCoreLimiterInBypass);
/** A peer LV2 limiter through our lilv test host, fed as the core is fed. */
void runPeer (benchmark::State& state, const char* uri, const std::vector<std::pair<const char*, float>>& controls)
{
    std::unique_ptr<kolu::test::Lv2TestHost> host;
    try
    {
        host = std::make_unique<kolu::test::Lv2TestHost> (uri, inputRate, inputBlock);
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

    const auto source = kolu::test::makePinkNoise (static_cast<std::size_t> (inputBlock) * 256, 1.0);
    std::vector<float> left (inputBlock), right (inputBlock), outLeft (inputBlock), outRight (inputBlock);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, left.begin());
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), inputBlock, right.begin());
        position = (position + inputBlock) % source.size();
        host->process (inputs, outputs, inputBlock);
        benchmark::DoNotOptimize (outLeft.data());
    }
    reportRealTimeFactor (state);
}

// x42-dpl in its true-peak mode (Debian x42-plugins).
void BM_PeerX42DplTruePeak (benchmark::State& state)
{
    runPeer (state, "http://gareus.org/oss/lv2/dpl#stereo", { { "threshold", ceilingDb }, { "truepeak", 1.0f } });
}
BENCHMARK (BM_PeerX42DplTruePeak);

// lsp-plugins' stereo limiter at full 4x oversampling, no gain boost (Debian lsp-plugins-lv2).
void BM_PeerLspLimiterFourTimes (benchmark::State& state)
{
    constexpr float fullFourTimesThreeLobes = 16.0f;
    runPeer (state, "http://lsp-plug.in/plugins/lv2/limiter_stereo",
             { { "th", std::pow (10.0f, ceilingDb / 20.0f) }, { "ovs", fullFourTimesThreeLobes }, { "boost", 0.0f } });
}
BENCHMARK (BM_PeerLspLimiterFourTimes);
} // namespace

BENCHMARK_MAIN();
