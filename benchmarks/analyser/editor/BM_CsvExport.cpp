#include "editor/CsvExport.h"

#include "meter/SingleThreadedLoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kolu;

// A 3-hour programme's histories at the meter's own rates (true peak and momentary every 20 ms, short-term every
// 100 ms), written straight into a meter's histories: the export reads nothing else.
namespace
{
constexpr int seconds = 3 * 3600;

std::unique_ptr<SingleThreadedLoudnessMeter> threeHourMeter()
{
    MeterPreset preset;
    preset.Name = "EBU R-128 v.3";
    preset.TargetIntegratedLoudness = -23.0f;
    auto meter = std::make_unique<SingleThreadedLoudnessMeter> (
        LimiterConfiguration(), 48000.0f, 512, ChannelConfiguration (Stereo), preset, WarningSettings(), 300);
    const auto fill = [] (HistoryVector& history)
    {
        const auto count = static_cast<unsigned long long> (seconds * 1000 / history.updateRateMs);
        for (unsigned long long i = 0; i < count; ++i)
            history.writeValue (i, -30.0f + static_cast<float> ((i * 7919) % 200) / 10.0f);
    };
    fill (meter->truePeakHistory);
    fill (meter->momentaryHistory);
    fill (meter->shortTermHistory);
    return meter;
}
} // namespace

// The rows of a 3-hour history (10800 rows).
static void BM_CsvRowsOfThreeHours (benchmark::State& state)
{
    const auto meter = threeHourMeter();
    for (auto _ : state)
        benchmark::DoNotOptimize (
            buildCsvRows (meter->truePeakHistory, meter->momentaryHistory, meter->shortTermHistory));
}
BENCHMARK (BM_CsvRowsOfThreeHours)->Unit (benchmark::kMillisecond);

// The whole export of a 3-hour history: rows, text, the checked sibling and the rename.
static void BM_CsvExportOfThreeHours (benchmark::State& state)
{
    const auto meter = threeHourMeter();
    const auto target = juce::File::createTempFile (".csv");
    for (auto _ : state)
        exportCsv (meter.get(), target);
    state.SetBytesProcessed (state.iterations() * target.getSize());
    target.deleteFile();
}
BENCHMARK (BM_CsvExportOfThreeHours)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
