#include "gating/IntegratedLoudnessGate.h"
#include "gating/LoudnessRangeGate.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace kolu;

namespace
{
// Two hours of 20 ms momentary values spread over 60 LU (600 bins), as a varied programme fills them.
constexpr int twoHoursOfMomentaryValues = 2 * 60 * 60 * 1000 / 20;

std::vector<float> makeProgramme()
{
    std::vector<float> values (twoHoursOfMomentaryValues);
    std::uint32_t state = 0x9e3779b9u;
    for (auto& v : values)
    {
        state = state * 1664525u + 1013904223u;
        v = -60.0f + static_cast<float> (state >> 8) / static_cast<float> (1u << 24) * 60.0f;
    }
    return values;
}

template <typename Gate>
void fill (Gate& gate, LoudnessDistribution& distribution, const std::vector<float>& values)
{
    for (auto v : values)
        gate.replaceValue (distribution, -std::numeric_limits<float>::infinity(), v);
}
} // namespace

// One rewrite of a slot as the recording thread does it: lock, take back the old value, record the new.
static void BM_ReplaceValue (benchmark::State& state)
{
    const auto values = makeProgramme();
    LoudnessDistribution distribution;
    IntegratedLoudnessGate gate (0);
    fill (gate, distribution, values);
    std::size_t i = 0;
    for (auto _ : state)
    {
        const auto next = (i + 1) % values.size();
        gate.replaceValue (distribution, values[i], values[next]);
        i = next;
    }
}
BENCHMARK (BM_ReplaceValue);

// Integrated loudness of a two-hour programme, per gating type (the analyser recomputes every 500 ms).
static void BM_IntegratedGate (benchmark::State& state)
{
    const auto values = makeProgramme();
    LoudnessDistribution distribution;
    IntegratedLoudnessGate gate (static_cast<int> (state.range (0)));
    fill (gate, distribution, values);
    for (auto _ : state)
        benchmark::DoNotOptimize (gate.GetGatedSignalPowerSumAndCount (distribution));
}
BENCHMARK (BM_IntegratedGate)->DenseRange (0, 3);

// Loudness range of two hours of values in 600 bins.
static void BM_RangeGate (benchmark::State& state)
{
    const auto values = makeProgramme();
    LoudnessDistribution distribution;
    LoudnessRangeGate gate;
    fill (gate, distribution, values);
    for (auto _ : state)
        benchmark::DoNotOptimize (gate.GetUpperAndLowerRangeValuesFromFilteredHistory (distribution));
}
BENCHMARK (BM_RangeGate);

BENCHMARK_MAIN();
