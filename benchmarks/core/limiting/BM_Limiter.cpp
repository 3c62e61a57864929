/*
 * Times the limiting path of one channel in three forms: the limiter alone at the oversampled
 * rate, its period tracker alone, and resample up → limit → resample down. Each works through a
 * looping pink-noise source in fixed blocks and reports through `reportRealTimeFactor`. That
 * function counts 512 input samples per iteration whatever the inner rate, so the three results
 * can be compared directly.
 */
#include "limiting/BrickWallLimiter.h"
#include "limiting/PeriodTracker.h"
#include "resampling/OversamplingFactor.h"
#include "resampling/Resampler.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kolu;

// The limiting chain per channel at 48 kHz as the meter runs it: the limiter alone at the
// oversampled rate, and upsampler → limiter → downsampler. Items are input samples at 48 kHz,
// so "realTimeFactor" is how many times faster than real time one channel is processed.

namespace
{
constexpr double inputRate = 48000.0;
constexpr int inputBlock = 512;
constexpr float lookAheadMs = 10.0f;
constexpr float averagingMs = 5.0f;

// Pink noise 12 dB over the ceiling, so that the limiter works all the time.
std::vector<float> programme (std::size_t numSamples)
{
    // The argument is -2 + 12 = 10 dB of gain on the noise.
    return kolu::test::makePinkNoise (numSamples, kolu::test::decibelsToGain (-2.0 + 12.0));
}

// The counter holds the seconds of 48 kHz audio in one iteration. `kIsIterationInvariantRate`
// multiplies it by the iterations and divides by the elapsed time. Example: 512 / 48000 ≈ 10.67 ms
// of audio per iteration; at 0.1 ms per iteration the factor is about 107.
void reportRealTimeFactor (benchmark::State& state, std::int64_t inputSamplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * inputSamplesPerIteration);
    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (inputSamplesPerIteration) / inputRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LimiterAloneAtOversampledRate (benchmark::State& state)
{
    const int factor = chooseOversamplingFactor (inputRate, true);
    // Scaling the block by the factor makes one iteration cover the same 512 input samples as the
    // chain benchmark.
    const int block = inputBlock * factor;
    BrickWallLimiter limiter (static_cast<float> (inputRate * factor), block, 1, lookAheadMs, averagingMs);
    // 64 whole blocks, so `position` wraps to 0 exactly at the end and a copy never runs past the
    // source.
    const auto source = programme (static_cast<std::size_t> (block) * 64);
    std::vector<float> samples (static_cast<std::size_t> (block)), gains (samples.size());
    float* samplePointers[] = { samples.data() };
    float* gainPointers[] = { gains.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        // The limiter gets non-const sample pointers, so each iteration copies a fresh block into
        // a separate buffer and leaves the source untouched.
        std::copy_n (source.begin() + static_cast<std::ptrdiff_t> (position), block, samples.begin());
        position = (position + static_cast<std::size_t> (block)) % source.size();
        benchmark::DoNotOptimize (limiter.ProcessBlock (block, samplePointers, gainPointers));
    }
    // `inputBlock`, not `block`: items stay input samples at 48 kHz even though the limiter
    // handled `factor` times as many.
    reportRealTimeFactor (state, inputBlock);
}
BENCHMARK (BM_LimiterAloneAtOversampledRate);

// The limiter's period tracker alone, on the same signal and blocks as the limiter above.
void BM_PeriodTrackerAtOversampledRate (benchmark::State& state)
{
    const int factor = chooseOversamplingFactor (inputRate, true);
    const int block = inputBlock * factor;
    PeriodTracker tracker (static_cast<float> (inputRate * factor));
    const auto source = programme (static_cast<std::size_t> (block) * 64);
    std::vector<float> periods (static_cast<std::size_t> (block));
    std::size_t position = 0;
    for (auto _ : state)
    {
        tracker.process (source.data() + position, periods.data(), block);
        benchmark::DoNotOptimize (periods.data());
        position = (position + static_cast<std::size_t> (block)) % source.size();
    }
    reportRealTimeFactor (state, inputBlock);
}
BENCHMARK (BM_PeriodTrackerAtOversampledRate);

void BM_LimiterChainUpLimitDown (benchmark::State& state)
{
    const int factor = chooseOversamplingFactor (inputRate, true);
    const auto highRate = static_cast<float> (inputRate * factor);
    Resampler up (static_cast<float> (inputRate), highRate, inputBlock);
    Resampler down (highRate, static_cast<float> (inputRate), inputBlock * factor);
    BrickWallLimiter limiter (highRate, inputBlock * factor, 1, lookAheadMs, averagingMs);
    // 256 × 512 = 131,072 samples, a whole number of input blocks, so the wrap in the loop always
    // lands back on 0.
    const auto source = programme (inputBlock * 256);
    std::vector<float> upsampled (static_cast<std::size_t> (inputBlock * factor)), gains (upsampled.size()),
        output (inputBlock);
    float* upsampledPointers[] = { upsampled.data() };
    float* gainPointers[] = { gains.data() };
    std::size_t position = 0;
    for (auto _ : state)
    {
        // Each stage processes the count the previous stage returned: the upsampler's output,
        // capped at `inputBlock * factor`, goes to the limiter, and the limiter's count goes to
        // the downsampler, which writes at most `inputBlock`.
        const int numUp = up.process (source.data() + position, upsampled.data(), inputBlock, inputBlock * factor);
        const int numLimited = limiter.ProcessBlock (numUp, upsampledPointers, gainPointers);
        // Passing the downsampled count to `DoNotOptimize` keeps the whole chain from being
        // discarded.
        benchmark::DoNotOptimize (down.process (upsampled.data(), output.data(), numLimited, inputBlock));
        position = (position + inputBlock) % source.size();
    }
    reportRealTimeFactor (state, inputBlock);
}
BENCHMARK (BM_LimiterChainUpLimitDown);
} // namespace

BENCHMARK_MAIN();
