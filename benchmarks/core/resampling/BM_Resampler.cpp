#include "resampling/OversamplingFactor.h"
#include "resampling/Resampler.h"
#include "resampling/ResamplingFilterDesign.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kolu;

namespace
{
constexpr int blockLength = 512;

// Audio seconds converted per second of processor time: the real-time factor for one channel.
void reportRealTimeFactor (benchmark::State& state, double sampleRate)
{
    state.counters["realtime_x"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockLength / sampleRate, benchmark::Counter::kIsRate);
}

// Upsampling one channel by the limiter's factor for the rate (4 at 48 kHz).
void BM_Upsample (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const int factor = chooseOversamplingFactor (rate, true);
    Resampler up (static_cast<float> (rate), static_cast<float> (rate * factor), blockLength);
    const auto input = kolu::test::makePinkNoise (blockLength, 0.5);
    std::vector<float> output (static_cast<std::size_t> (blockLength * factor));

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (
            up.process (input.data(), output.data(), blockLength, static_cast<int> (output.size())));
        benchmark::ClobberMemory();
    }
    state.counters["factor"] = factor;
    reportRealTimeFactor (state, rate);
}

// Upsampling one channel for a meter without limiter: its factor (8 at 44.1 kHz) and the short
// interpolator that only feeds the true-peak reading.
void BM_UpsampleForTruePeak (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const int factor = chooseOversamplingFactor (rate, false);
    Resampler up (static_cast<float> (rate), static_cast<float> (rate * factor), blockLength,
                  ResamplingFilterDesign::forTruePeakMeasurement);
    const auto input = kolu::test::makePinkNoise (blockLength, 0.5);
    std::vector<float> output (static_cast<std::size_t> (blockLength * factor));

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (
            up.process (input.data(), output.data(), blockLength, static_cast<int> (output.size())));
        benchmark::ClobberMemory();
    }
    state.counters["factor"] = factor;
    reportRealTimeFactor (state, rate);
}

// Downsampling one channel from the limiter's oversampled rate (4 times 48 kHz) back to the rate.
void BM_Downsample (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const int factor = chooseOversamplingFactor (rate, true);
    Resampler down (static_cast<float> (rate * factor), static_cast<float> (rate), blockLength * factor);
    const auto input = kolu::test::makePinkNoise (static_cast<std::size_t> (blockLength * factor), 0.5);
    std::vector<float> output (blockLength);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (down.process (input.data(), output.data(), blockLength * factor, blockLength));
        benchmark::ClobberMemory();
    }
    state.counters["factor"] = factor;
    reportRealTimeFactor (state, rate);
}

// Up by the limiter's factor and back down, one channel, as the limiting chain does per block.
void BM_RoundTrip (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const int factor = chooseOversamplingFactor (rate, true);
    Resampler up (static_cast<float> (rate), static_cast<float> (rate * factor), blockLength);
    Resampler down (static_cast<float> (rate * factor), static_cast<float> (rate), blockLength * factor);
    const auto input = kolu::test::makePinkNoise (blockLength, 0.5);
    std::vector<float> upsampled (static_cast<std::size_t> (blockLength * factor));
    std::vector<float> output (blockLength);

    for (auto _ : state)
    {
        const int numUp = up.process (input.data(), upsampled.data(), blockLength, static_cast<int> (upsampled.size()));
        benchmark::DoNotOptimize (down.process (upsampled.data(), output.data(), numUp, blockLength));
        benchmark::ClobberMemory();
    }
    state.counters["factor"] = factor;
    reportRealTimeFactor (state, rate);
}
} // namespace

BENCHMARK (BM_Upsample)->Arg (48000)->Arg (44100)->Arg (96000)->Arg (22050);
BENCHMARK (BM_UpsampleForTruePeak)->Arg (48000)->Arg (44100);
BENCHMARK (BM_Downsample)->Arg (48000)->Arg (44100)->Arg (96000)->Arg (22050);
BENCHMARK (BM_RoundTrip)->Arg (48000)->Arg (44100)->Arg (96000)->Arg (22050);

BENCHMARK_MAIN();
