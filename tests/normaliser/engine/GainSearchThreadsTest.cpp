// The gain search measures the pieces of long regions side by side: how many threads do it must not change a
// single figure of the search, nor the printed lines. (Kept short: it also runs under ThreadSanitizer.)
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "GainSearch.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace gain_search_threads_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
struct SearchFigures
{
    GainSearch::Outcome outcome;
    int passes;
    float gainDb;
    float resultLoudness;
    std::string printed;
};

SearchFigures searchWith (LoudnessMeter& analysis, const GainSearchSetup& setup, float startGainDb, int numThreads)
{
    PassRequests requests;
    std::atomic<int> passCount{ 0 };
    std::atomic<float> gainDb{ startGainDb };
    std::atomic<float> resultLoudness{ std::numeric_limits<float>::infinity() };
    std::atomic<float> progress{ 0.2f };
    std::string printed;
    GainSearch search (analysis, setup, requests, { passCount, gainDb, resultLoudness, progress }, numThreads,
                       [&printed] (const juce::String& line) { printed += line.toStdString() + "\n"; });
    const auto outcome = search.run();
    return { outcome, passCount, gainDb, resultLoudness, printed };
}
} // namespace

TEST (GainSearchThreads, OneOrTwoThreadsFindTheSameGain)
{
    // Transients every two seconds for 32 s: one region of two pieces, which two threads measure at once.
    TestFolder folder;
    const auto input = folder / "long.wav";
    writeAudioFile (input, FileFormat::wav, 44100.0, 16, makeProgramme ({ 44100.0, 32.0, 2, -16.0, -0.5, 2.0 }));
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    auto& analysis = *engine.analysisMeter;
    const GainSearchSetup setup{ input,
                                 { analysis.preset, analysis.warningSettings },
                                 engine.worker->getChannelLayout(),
                                 analysis.RmsFrameLengthMs,
                                 analysis.preset.TargetIntegratedLoudness,
                                 analysis.preset.MaxTruePeak };
    const auto startGainDb = setup.targetLoudness - analysis.integratedLoudness.load();

    const auto alone = searchWith (analysis, setup, startGainDb, 1);
    ASSERT_EQ (alone.outcome, GainSearch::Outcome::converged);
    EXPECT_GT (alone.passes, 1);
    EXPECT_NE (alone.printed.find ("Gain : "), std::string::npos) << "each pass reports its line";
    const auto sideBySide = searchWith (analysis, setup, startGainDb, 2);
    EXPECT_EQ (sideBySide.outcome, alone.outcome);
    EXPECT_EQ (sideBySide.passes, alone.passes);
    EXPECT_EQ (sideBySide.gainDb, alone.gainDb);
    EXPECT_EQ (sideBySide.resultLoudness, alone.resultLoudness);
    EXPECT_EQ (sideBySide.printed, alone.printed);
}
} // namespace gain_search_threads_test
