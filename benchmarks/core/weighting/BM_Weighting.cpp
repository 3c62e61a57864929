// Weighting filters at 48 kHz in blocks of 512 samples, for 1, 2 and 8 channels: samples per
// second and the real-time factor of one channel.
#include "support/Signals.h"
#include "weighting/KWeightingFilter.h"
#include "weighting/LeqMFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kolu;

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;

template <typename Filter>
void weighChannels (benchmark::State& state)
{
    const auto numChannels = static_cast<int> (state.range (0));
    Filter filter (numChannels, sampleRate);

    // Each pass filters a fresh copy of the programme, so repeated weighting never piles up
    // gain; the copy costs a few percent of the filtering.
    std::vector<std::vector<float>> programme, buffers;
    std::vector<float*> channels;
    for (int ch = 0; ch < numChannels; ++ch)
        programme.push_back (kolu::test::makePinkNoise (blockSize, 0.5, static_cast<std::uint32_t> (ch + 1)));
    buffers = programme;
    for (auto& b : buffers)
        channels.push_back (b.data());

    for (auto _ : state)
    {
        for (std::size_t ch = 0; ch < buffers.size(); ++ch)
            std::copy (programme[ch].begin(), programme[ch].end(), buffers[ch].begin());
        filter.process (blockSize, channels.data());
        benchmark::ClobberMemory();
    }

    // One core weighs this many samples a second over all channels; divided by the rate it is
    // the number of 48 kHz channels it keeps up with, the real-time factor of one channel.
    const auto samples = static_cast<double> (state.iterations()) * blockSize * numChannels;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime"] =
        benchmark::Counter (samples / static_cast<double> (sampleRate), benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE (weighChannels, KWeightingFilter)->Name ("KWeighting48k")->Arg (1)->Arg (2)->Arg (8);
BENCHMARK_TEMPLATE (weighChannels, LeqMFilter)->Name ("LeqM48k")->Arg (1)->Arg (2);
} // namespace

BENCHMARK_MAIN();
