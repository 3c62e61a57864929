#include "weighting/KWeightingFilter.h"
#include "meter/MeteringCore.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kolu;

// The whole metering core on stereo pink noise at 48 kHz in blocks of 512 samples: without a
// limiter, limiting, and with the limiter in bypass. Items are input samples per channel, so
// "realTimeFactor" is how many times faster than real time the stereo stream is metered.

namespace
{
constexpr float inputRate = 48000.0f;
constexpr int inputBlock = 512;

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
    state.SetItemsProcessed (state.iterations() * inputBlock);
    state.counters["realTimeFactor"] = benchmark::Counter (inputBlock / static_cast<double> (inputRate),
                                                           benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MeteringCoreWithoutLimiter (benchmark::State& state) { runCore (state, {}); }
BENCHMARK (BM_MeteringCoreWithoutLimiter);

void BM_MeteringCoreLimiting (benchmark::State& state) { runCore (state, { true, true, 10.0f, 5.0f, -6.0f }); }
BENCHMARK (BM_MeteringCoreLimiting);

void BM_MeteringCoreLimiterInBypass (benchmark::State& state) { runCore (state, { true, false, 10.0f, 5.0f, -6.0f }); }
BENCHMARK (BM_MeteringCoreLimiterInBypass);
} // namespace

BENCHMARK_MAIN();
