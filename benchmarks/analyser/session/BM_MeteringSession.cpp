/*
 * Builds one meter filled as three hours of metering would leave it, then times three jobs on it:
 * writing its session to memory, reading saved bytes back, and reading them and restoring them
 * into a fresh meter. `savedSession` writes the filled meter once, on its first call, and keeps
 * the bytes. The parse benchmarks read those bytes, and all three benchmarks count that block's
 * size as bytes processed. Restoring needs a set order: read the session first, then make a meter
 * at the session's `maxPosition`, then restore into it.
 */
#include "session/MeteringSessionReader.h"
#include "session/MeteringSessionRestore.h"
#include "session/MeteringSessionWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Saving, parsing and restoring the session of a 3-hour stereo programme at 48 kHz (every history full, a few
// hundred distribution bins, spans every minute): what a host waits for when it saves or reopens a project.
namespace kolu
{
namespace
{
constexpr float rate = 48000.0f;
constexpr unsigned long long hours = 3;

// `startPosition` stays 0 for the filled meter; only the restore benchmark passes a nonzero value,
// the `maxPosition` read back from the session.
std::unique_ptr<LoudnessMeter> makeMeter (unsigned long long startPosition = 0)
{
    LimiterConfiguration limiter;
    limiter.IsEnabled = true;
    limiter.LookAheadMs = 8.0f;
    limiter.AveragingMs = 4.0f;
    MeterPreset preset;
    preset.Name = "Benchmark";
    return std::make_unique<LoudnessMeter> (limiter, rate, 512, ChannelConfiguration (Stereo), preset,
                                            WarningSettings(), 50, startPosition, 0, 300, 300, 30, 60);
}

/** A meter filled as three hours of metering would leave it. */
std::unique_ptr<LoudnessMeter> filledMeter()
{
    auto meter = makeMeter();
    // 3 × 3600 × 50 = 540,000 values for each of the 20 ms histories.
    const auto fast = hours * 3600 * 50; // one value per 20 ms
    for (unsigned long long i = 0; i < fast; ++i)
    {
        const auto value = -23.0f + 6.0f * std::sin (static_cast<float> (i) * 0.001f);
        meter->accumulatedPowerHistory.writeValue (i, 0.005f);
        meter->momentaryHistory.writeValue (i, value);
        meter->truePeakHistory.writeValue (i, value + 10.0f);
        meter->gainReductionHistory.writeValue (i, 0.0f);
        // Every fifth index also writes the short-term and RMS histories at i / 5, giving 108,000
        // values each, one per 100 ms.
        if (i % 5 == 0)
        {
            meter->shortTermHistory.writeValue (i / 5, value);
            meter->rmsHistory.writeValue (i / 5, value - 3.0f);
        }
    }
    // Bins -400 to -101: 300 bins in each distribution.
    for (int bin = -400; bin < -100; ++bin)
    {
        meter->momentaryDistribution.histogram[bin] = 1000;
        meter->shortTermDistribution.histogram[bin] = 200;
    }
    for (unsigned long long minute = 0; minute < hours * 60; ++minute)
    {
        // Positions are in samples at 48 kHz: minute 1 starts at 2,880,000. Each warning area
        // spans 48,000 samples (1 s), and each true-peak error spans 960 samples (20 ms).
        const auto start = minute * 60 * static_cast<unsigned long long> (rate);
        meter->momentaryWarnings.areas.push_back ({ start, start + 48000, true });
        meter->truePeakErrors.areas.push_back ({ start, start + 960, true });
    }
    // 3 × 3600 × 48,000 = 518,400,000 samples.
    meter->maxPosition = hours * 3600 * static_cast<unsigned long long> (rate);
    return meter;
}

const juce::MemoryBlock& savedSession()
{
    // The lambda runs on the first call only, so the filling and writing are paid once and every
    // later call returns the same block.
    static const auto bytes = []
    {
        auto meter = filledMeter();
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        writeMeteringSession (out, *meter, 2);
        return block;
    }();
    return bytes;
}

void BM_SaveSession (benchmark::State& state)
{
    auto meter = filledMeter();
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        writeMeteringSession (out, *meter, 2);
        benchmark::DoNotOptimize (out.getDataSize());
    }
    state.SetBytesProcessed (state.iterations() * static_cast<long long> (savedSession().getSize()));
}

void BM_ParseSession (benchmark::State& state)
{
    for (auto _ : state)
    {
        // With `keepInternalCopy` false, the stream reads the static block in place rather than
        // copying it each iteration.
        juce::MemoryInputStream in (savedSession(), false);
        benchmark::DoNotOptimize (readMeteringSession (in, 2));
    }
    state.SetBytesProcessed (state.iterations() * static_cast<long long> (savedSession().getSize()));
}

void BM_ParseAndRestoreSession (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::MemoryInputStream in (savedSession(), false);
        const auto session = readMeteringSession (in, 2);
        // A new meter each iteration, so its construction is timed together with the restore.
        auto meter = makeMeter (session.maxPosition);
        restoreMeteringSession (*meter, session);
        // Reading the restored integrated loudness keeps the restore from being discarded as
        // unused work.
        benchmark::DoNotOptimize (meter->integratedLoudness.load());
    }
    state.SetBytesProcessed (state.iterations() * static_cast<long long> (savedSession().getSize()));
}

BENCHMARK (BM_SaveSession)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseSession)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseAndRestoreSession)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace kolu

BENCHMARK_MAIN();
