// Analysis of a 10-minute programme at 48 kHz, stereo and 5.1, as the normaliser's analysis pass runs
// it: a SingleThreadedLoudnessMeter without limiter, true peak on, 8192-sample blocks, integrated
// loudness and loudness range brought up to date after every block, the tail fed at the end. The
// reference meter (libebur128: integrated, range, true peak) analyses the same blocks in the same run.
// Counters: the real-time factor of each meter (seconds of programme per second of work) and how many
// times faster ours is. The reported time is our meter's.
#include "core/MeterMeasurement.h"
#include "core/ReferenceMeasurement.h"
#include "meter/SingleThreadedLoudnessMeter.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace kolu;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 8192;
constexpr double programmeSeconds = 600.0;
constexpr int poolBlocks = 176; // about 30 s of distinct noise per channel, reused with changing levels

using Clock = std::chrono::steady_clock;

/** Blocks of a long programme made on the fly: pink noise per channel from a pool, with a level that
    wanders by ±16 dB and a two-second pause every minute, so that the gates and the loudness range
    have real work. Made outside the timed sections. */
class ProgrammeSource
{
public:
    explicit ProgrammeSource (int numChannels)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            pool.push_back (kolu::test::makePinkNoise (static_cast<std::size_t> (poolBlocks) * blockSize, 0.5,
                                                       static_cast<std::uint32_t> (101 + ch)));
        blocks.assign (static_cast<std::size_t> (numChannels), std::vector<float> (blockSize));
        for (auto& b : blocks)
            pointers.push_back (b.data());
        interleaved.resize (static_cast<std::size_t> (numChannels) * blockSize);
    }

    static long long totalSamples() { return static_cast<long long> (programmeSeconds * sampleRate); }

    /** Fills the planar and the interleaved block that starts at sample position. */
    void makeBlock (long long position, int numSamples)
    {
        const double t = static_cast<double> (position) / sampleRate;
        const bool pause = std::fmod (t, 60.0) >= 58.0;
        const double levelDb =
            10.0 * std::sin (2.0 * std::numbers::pi * t / 47.0) + 6.0 * std::sin (2.0 * std::numbers::pi * t / 7.3);
        const auto gain = pause ? 0.0f : static_cast<float> (kolu::test::decibelsToGain (levelDb));
        const auto poolOffset = static_cast<std::size_t> ((position / blockSize) % poolBlocks) * blockSize;
        const auto numChannels = blocks.size();
        for (std::size_t ch = 0; ch < numChannels; ++ch)
            for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
            {
                const float s = pool[ch][poolOffset + i] * gain;
                blocks[ch][i] = s;
                interleaved[i * numChannels + ch] = s;
            }
    }

    std::vector<std::vector<float>> pool, blocks;
    std::vector<float*> pointers;
    std::vector<float> interleaved;
};

double seconds (Clock::duration d) { return std::chrono::duration<double> (d).count(); }

void analyseProgramme (benchmark::State& state, ChannelConfigurationType layout)
{
    const ChannelConfiguration configuration (layout);
    const auto numChannels = static_cast<int> (configuration.channels.size());
    ProgrammeSource source (numChannels);
    const auto preset = kolu::test::ebuPreset();

    double oursSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state)
    {
        Clock::duration ours{}, reference{};

        SingleThreadedLoudnessMeter meter (LimiterConfiguration{}, static_cast<float> (sampleRate), blockSize,
                                           configuration, preset, WarningSettings{}, 300);
        auto referenceMeter = kolu::test::makeReferenceMeter (layout, sampleRate);

        const auto total = ProgrammeSource::totalSamples();
        for (long long position = 0; position < total; position += blockSize)
        {
            const auto count = static_cast<int> (std::min<long long> (blockSize, total - position));
            source.makeBlock (position, count);

            auto start = Clock::now();
            meter.ProcessBlock (count, source.pointers.data());
            meter.updateIntegratedLoudness();
            meter.updateLoudnessRange();
            auto middle = Clock::now();
            kolu::test::addReferenceFrames (referenceMeter.get(), source.interleaved.data(),
                                            static_cast<std::size_t> (count));
            auto end = Clock::now();
            ours += middle - start;
            reference += end - middle;
        }

        // Our meter's tail of silence, then both meters' final readings.
        auto start = Clock::now();
        for (auto& b : source.blocks)
            std::fill (b.begin(), b.end(), 0.0f);
        for (int tail = meter.getTailLengthInSamples(); tail > 0; tail -= blockSize)
        {
            meter.ProcessBlock (std::min (tail, blockSize), source.pointers.data());
            meter.updateIntegratedLoudness();
            meter.updateLoudnessRange();
        }
        benchmark::DoNotOptimize (meter.truePeakHistory.GetMaxValue());
        auto middle = Clock::now();
        benchmark::DoNotOptimize (kolu::test::readReferenceMeter (referenceMeter.get(), numChannels));
        auto end = Clock::now();
        ours += middle - start;
        reference += end - middle;

        state.SetIterationTime (seconds (ours));
        oursSeconds += seconds (ours);
        referenceSeconds += seconds (reference);
    }

    const double programme = programmeSeconds * static_cast<double> (state.iterations());
    state.counters["ours_realtime"] = programme / oursSeconds;
    state.counters["ref_realtime"] = programme / referenceSeconds;
    state.counters["ours_vs_ref"] = referenceSeconds / oursSeconds;
}

BENCHMARK_CAPTURE (analyseProgramme, Stereo10min, Stereo)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK_CAPTURE (analyseProgramme, Surround51_10min, L_R_C_LFE_Ls_Rs)
    ->UseManualTime()
    ->Unit (benchmark::kSecond)
    ->Iterations (2);
} // namespace

BENCHMARK_MAIN();
