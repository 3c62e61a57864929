// Building the paths of a history graph over a long programme: five series (momentary, short-term, true
// peak, RMS, gain reduction) of three hours, the whole programme in 1000 pixels, as the overview shows it,
// and the newest minute as the main graph shows it.
#include "graph/GraphPath.h"
#include "history/SectorisedHistoryVector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
// Each history block spans 300 s in sectors of 10 s; at a 20 ms rate that is 15000 values a block
// and 500 a sector.
constexpr int blockSeconds = 300;
constexpr int sectorSeconds = 10;
constexpr std::uint64_t programmeMs = 3ull * 3600 * 1000;

struct Programme
{
    Programme()
    {
        // Five histories at alternating 20 ms and 100 ms intervals: 540000 values each at 20 ms,
        // 108000 at 100 ms.
        for (const auto rateMs : { 20, 100, 20, 100, 20 })
        {
            auto history = std::make_unique<kolu::SectorisedHistoryVector> (
                blockSeconds * 1000 / rateMs, sectorSeconds * 1000 / rateMs, rateMs, sampleRate);
            const auto count = programmeMs / static_cast<std::uint64_t> (rateMs);
            for (std::uint64_t i = 0; i < count; ++i)
                history->writeValue (i, -23.0f + 6.0f * std::sin (static_cast<float> (i) * 0.001f));
            histories.push_back (std::move (history));
        }
        for (auto& history : histories)
        {
            paths.push_back (std::make_unique<kolu::GraphPath> (converter));
            paths.back()->ensureReferenceSet (history.get());
            // The path's newest position is the programme's end, so both benchmarks draw back from
            // three hours.
            paths.back()->currentPositionMs = programmeMs;
        }
    }

    // One converter is shared by all five paths.
    std::shared_ptr<kolu::ScalingValueConverter> converter =
        std::make_shared<kolu::ScalingValueConverter> (75.3f, 50.0f);
    std::vector<std::unique_ptr<kolu::SectorisedHistoryVector>> histories;
    std::vector<std::unique_ptr<kolu::GraphPath>> paths;
};

Programme& programme()
{
    // Built once on first use, before either timed loop, and reused by both benchmarks.
    static Programme p;
    return p;
}

void buildAll (benchmark::State& state, float msPerPixel, std::uint64_t width)
{
    auto& p = programme();
    for (auto _ : state)
    {
        for (auto& graph : p.paths)
        {
            graph->getPathLine (graph->path, static_cast<std::int64_t> (programmeMs), -23.0f, msPerPixel, width, 300);
            benchmark::DoNotOptimize (graph->path);
        }
    }
}

void BM_GraphPath_FiveSeriesThreeHoursInThousandPixels (benchmark::State& state)
{
    // 10800000 ms over 1000 pixels gives 10800 ms a pixel.
    buildAll (state, static_cast<float> (programmeMs) / 1000.0f, 1000);
}
BENCHMARK (BM_GraphPath_FiveSeriesThreeHoursInThousandPixels)->Unit (benchmark::kMillisecond);

// 60 ms a pixel over 1000 pixels covers 60 s, the newest minute.
void BM_GraphPath_FiveSeriesNewestMinute (benchmark::State& state) { buildAll (state, 60.0f, 1000); }
BENCHMARK (BM_GraphPath_FiveSeriesNewestMinute)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
