// Cost of one detector state per 20 ms block: rate conversion, spectrum, voice activity engine
// and the window discrimination. The meter runs up to three states per block.
#include "DialogueIntelligence.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

static void BM_DialogueDetectorBlock (benchmark::State& state)
{
    const int sampleRate = static_cast<int> (state.range (0));
    const int blockLength = sampleRate / 50;
    // Pink noise that rises and falls four times a second: the engine hears voice, the window is busy.
    auto signal = kolu::test::makePinkNoise (static_cast<std::size_t> (sampleRate) * 10, 0.3);
    const auto modulation = kolu::test::makeSine (sampleRate, 4.0, 0.5, signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] *= 0.5f + modulation[i];

    void* detector = std::malloc (di_state_size (sampleRate, blockLength));
    if (detector == nullptr || di_init (detector, sampleRate, blockLength) != DI_OK)
    {
        state.SkipWithError ("di_init failed");
        std::free (detector);
        return;
    }

    std::size_t position = 0;
    for (auto _ : state)
    {
        if (position + static_cast<std::size_t> (blockLength) > signal.size())
            position = 0;
        benchmark::DoNotOptimize (di_process (detector, signal.data() + position, blockLength));
        position += static_cast<std::size_t> (blockLength);
    }
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * 0.02, benchmark::Counter::kIsRate);
    di_release (detector);
    std::free (detector);
}
BENCHMARK (BM_DialogueDetectorBlock)->Arg (32000)->Arg (44100)->Arg (48000);

BENCHMARK_MAIN();
