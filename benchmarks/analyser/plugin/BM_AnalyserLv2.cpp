// The built analyser plug-in in an LV2 host, metering a stereo programme at 48 kHz in blocks of 512
// samples with a playing transport, beside the stereo true-peak meter of Debian's x42-plugins
// loaded through the same host in the same run. Time per block is the figure to compare.
#include "support/Signals.h"
#include "support/plugin_hosts/Lv2TestHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

const std::vector<float>& programme()
{
    static const auto noise = kolu::test::makePinkNoise ((std::size_t) rate * 60, 0.5);
    return noise;
}

void runBlocks (benchmark::State& state, kolu::test::Lv2TestHost& host)
{
    const auto& signal = programme();
    std::vector<float> left (block), right (block);
    float* outputs[]{ left.data(), right.data() };
    std::size_t start = 0;
    for (auto _ : state)
    {
        if (start + block > signal.size())
            start = 0;
        const float* inputs[]{ signal.data() + start, signal.data() + start };
        host.process (inputs, outputs, block);
        benchmark::DoNotOptimize (left.data());
        start += block;
    }
    state.SetItemsProcessed (state.iterations());
    state.counters["us_per_block"] =
        benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                            benchmark::Counter::kIs1000);
}

void BM_KoluLoudnessSuiteLv2 (benchmark::State& state)
{
    kolu::test::Lv2TestHost host (KOLU_ANALYSER_LV2_URI, rate, block, KOLU_ANALYSER_LV2_BUNDLE);
    host.setTransport ({ true, 0, 120.0 }, kolu::test::Lv2TestHost::PositionEvents::everyBlock);
    runBlocks (state, host);
}

void BM_X42TruePeakMeterStereoLv2 (benchmark::State& state)
{
    kolu::test::Lv2TestHost host ("http://gareus.org/oss/lv2/meters#dBTPstereo", rate, block);
    runBlocks (state, host);
}
} // namespace

BENCHMARK (BM_KoluLoudnessSuiteLv2)->Unit (benchmark::kMicrosecond)->MinTime (3.0);
BENCHMARK (BM_X42TruePeakMeterStereoLv2)->Unit (benchmark::kMicrosecond)->MinTime (3.0);

BENCHMARK_MAIN();
