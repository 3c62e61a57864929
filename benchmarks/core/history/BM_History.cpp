#include "history/SectorisedHistoryVector.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace kolu;

// The shapes the meter uses: blocks of 300 s and sectors of 30 s of 10 ms values.
namespace
{
constexpr int updateRateMs = 10;
constexpr int valuesPerSecond = 1000 / updateRateMs;
constexpr int blockSize = 300 * valuesPerSecond;
constexpr int sectorSize = 30 * valuesPerSecond;
constexpr unsigned long long valuesPerHour = 3600ull * valuesPerSecond;
constexpr float sampleRate = 48000.0f;

float loudnessAt (unsigned long long index)
{
    return -23.0f + 10.0f * static_cast<float> ((index * 7919) % 1000) / 1000.0f;
}

void fillOneHour (SectorisedHistoryVector& history)
{
    for (unsigned long long i = 0; i < valuesPerHour; ++i)
        history.writeValue (i, loudnessAt (i));
}
} // namespace

// A fresh history filled with one hour of 10 ms values, as a meter does over a one-hour programme.
static void BM_AppendOneHourOf10msValues (benchmark::State& state)
{
    for (auto _ : state)
    {
        SectorisedHistoryVector history (blockSize, sectorSize, updateRateMs, sampleRate);
        fillOneHour (history);
        benchmark::DoNotOptimize (history.GetMaxValue());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<long long> (valuesPerHour));
}
BENCHMARK (BM_AppendOneHourOf10msValues)->Unit (benchmark::kMillisecond);

// One random rewrite of a filled hour (a re-measured stretch after a transport jump) followed by GetMaxValue, as
// the writer and a view's timer do. The rewrites are lower than the original values, so the ones that hit a
// maximum make the writer rescan a sector.
static void BM_RandomRewriteThenGetMaxValue (benchmark::State& state)
{
    SectorisedHistoryVector history (blockSize, sectorSize, updateRateMs, sampleRate);
    fillOneHour (history);
    std::mt19937 random (42);
    std::uniform_int_distribution<unsigned long long> pickIndex (0, valuesPerHour - 1);
    std::uniform_real_distribution<float> pickValue (-60.0f, -13.0f);

    for (auto _ : state)
    {
        history.writeValue (pickIndex (random), pickValue (random));
        benchmark::DoNotOptimize (history.GetMaxValue());
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_RandomRewriteThenGetMaxValue);

// GetMaxValue alone on an hour that has had many random rewrites: what every display refresh pays.
static void BM_GetMaxValueAfterRandomRewrites (benchmark::State& state)
{
    SectorisedHistoryVector history (blockSize, sectorSize, updateRateMs, sampleRate);
    fillOneHour (history);
    std::mt19937 random (42);
    std::uniform_int_distribution<unsigned long long> pickIndex (0, valuesPerHour - 1);
    std::uniform_real_distribution<float> pickValue (-60.0f, -13.0f);
    for (long long i = 0; i < state.range (0); ++i)
        history.writeValue (pickIndex (random), pickValue (random));

    for (auto _ : state)
        benchmark::DoNotOptimize (history.GetMaxValue());
}
BENCHMARK (BM_GetMaxValueAfterRandomRewrites)->Arg (1000)->Arg (100000);

// Rewriting a whole sector of descending values in rising order with lower ones: every write overwrites the
// sector's maximum, the worst case for the writer's rescans.
static void BM_RewriteDescendingSector (benchmark::State& state)
{
    SectorisedHistoryVector history (blockSize, sectorSize, updateRateMs, sampleRate);
    fillOneHour (history);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < sectorSize; ++i)
            history.writeValue (static_cast<unsigned long long> (i), static_cast<float> (-i));
        state.ResumeTiming();
        for (int i = 0; i < sectorSize; ++i)
            history.writeValue (static_cast<unsigned long long> (i), -100.0f);
        benchmark::DoNotOptimize (history.GetMaxValue());
    }
    state.SetItemsProcessed (state.iterations() * sectorSize);
}
BENCHMARK (BM_RewriteDescendingSector)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
