// Not a test ctest runs: a survey of the gain search on files that need little to very heavy limiting, printing
// for each the passes it took, the gain, the output's loudness by the engine's output meter and by libebur128,
// and its true peak. Run by hand to compare step rules:
//   build/test/tests/normaliser/engine/kolu_normaliser_gain_search_survey
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>

using namespace kolu;

using namespace kolu::test;

namespace
{
// A fixed system folder of recorded tracks; the cases that read recordings need these files
// installed.
const juce::File drasculaMusic ("/usr/share/scummvm/drascula/audio");

// The channels are taken by value and scaled in place; for example -10 dB gives a factor of about
// 0.316.
Channels scaled (Channels channels, double gainDb)
{
    const auto factor = static_cast<float> (decibelsToGain (gainDb));
    for (auto& channel : channels)
        for (auto& sample : channel)
            sample *= factor;
    return channels;
}

// Reads the track from the recordings folder and keeps only its sample channels.
Channels recording (const char* track) { return readAudioFile (drasculaMusic.getChildFile (track)).channels; }

// A quiet sine with short bursts at full scale: raised to the target, the bursts are limited by more than 20 dB.
Channels sineBursts (double rate, double seconds)
{
    // A 440 Hz tone at -30 dBFS, an amplitude of about 0.0316.
    auto tone = makeSine (rate, 440.0, decibelsToGain (-30.0), static_cast<size_t> (rate * seconds));
    // A full-scale 1 kHz sine of the same length, so that burst[i] lines up with tone[i].
    const auto burst = makeSine (rate, 1000.0, 1.0, tone.size());
    const auto spacing = static_cast<size_t> (rate * 2.0);
    const auto burstLength = static_cast<size_t> (rate * 0.01);
    // At 44100 Hz, every 88200 samples (2 s) the first 441 samples (10 ms) are replaced by the
    // burst.
    for (size_t i = 0; i < tone.size(); ++i)
        if (i % spacing < burstLength)
            tone[i] = burst[i];
    return { tone, tone };
}

Channels square (double rate, double seconds, double peakDb)
{
    std::vector<float> wave (static_cast<size_t> (rate * seconds));
    // 44100 / 500 = 88.2, truncated to 88 samples; the first 44 of each period are positive.
    const auto period = static_cast<size_t> (rate / 500.0);
    const auto peak = static_cast<float> (decibelsToGain (peakDb));
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i % period) < period / 2 ? peak : -peak;
    return { wave, wave };
}

// The audio is a function, so each case builds its signal only when it runs.
struct SurveyCase
{
    const char* label;
    std::function<Channels()> audio;
    int bitsPerSample;
    float target;
    float truePeakLimit;
};

// Each case runs in a fresh folder and engine, with a preset accepting ±1 LU around the target.
void runCase (const SurveyCase& c)
{
    TestFolder folder;
    const auto input = folder / "source.wav";
    writeAudioFile (input, FileFormat::wav, 44100.0, c.bitsPerSample, c.audio());

    EngineHarness engine (folder.get());
    MeterPreset preset;
    preset.Name = "Survey";
    preset.TargetIntegratedLoudness = c.target;
    preset.UpperIntegratedLoudnessToleranceLimit = c.target + 1.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = c.target - 1.0f;
    preset.MaxTruePeak = c.truePeakLimit;
    engine.settings.SaveNewPreset (preset, {});
    engine.usePreset (preset.Name);
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    // The source's loudness and true peak are read from the analysis meter before normalising.
    const auto sourceLoudness = engine.analysisMeter->integratedLoudness.load();
    const auto sourcePeak = engine.analysisMeter->truePeakHistory.GetMaxValue();

    // The timing covers only the normalising pass.
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    const auto status = engine.normalise();
    const auto printed = testing::internal::GetCapturedStdout();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    // Prints the first half of a table row; the rest depends on whether normalising succeeded.
    std::printf ("| %-44s | %5.1f/%4.1f | %6.2f LUFS %6.2f dBTP | %2d | ", c.label, c.target, c.truePeakLimit,
                 sourceLoudness, sourcePeak, engine.worker->passCount.load());
    if (status == LoudnessMeterWorker::NORMALISED)
    {
        // measureWithReference gives an independent loudness and true peak of the written file,
        // beside the engine's own output meter.
        const auto reference = measureWithReference (engine.worker->outputFile);
        std::printf ("%6.2f dB | %7.3f | %7.3f | %6.2f dBTP | %5.1f s |\n", engine.worker->currentGainDb.load(),
                     engine.outputMeter->integratedLoudness.load(), reference.integratedLoudness, reference.truePeakDb,
                     seconds);
    }
    else
    {
        std::printf ("%s (%5.1f s)\n", LoudnessMeterWorker::getFailureReason (status).toRawUTF8(), seconds);
    }
    std::fflush (stdout);
    // The captured per-pass lines are printed only when this variable is set, to any value.
    if (std::getenv ("KOLU_SURVEY_PRINT_PASSES") != nullptr)
        std::printf ("%s", printed.c_str());
}
} // namespace

// runCase uses ASSERT_EQ, which returns only from runCase, so a case whose analysis fails does not
// stop the cases after it.
TEST (GainSearchSurvey, PassesGainAndResultOfEachCase)
{
    const double rate = 44100.0;
    const auto music = [] { return scaled (recording ("track12.ogg"), -10.0); };
    // Some cases repeat a signal with another target, so the step rule can be compared on the same
    // audio.
    const std::vector<SurveyCase> cases{
        { "quiet music (track12 - 10 dB)", music, 16, -9.0f, -1.0f },
        { "quiet music (track12 - 10 dB)", music, 16, -8.0f, -1.0f },
        { "quiet music (track17 - 10 dB)", [] { return scaled (recording ("track17.ogg"), -10.0); }, 16, -9.0f, -1.0f },
        { "loud master (track12 + 4 dB, float)", [] { return scaled (recording ("track12.ogg"), 4.0); }, 32, -14.0f,
          -1.0f },
        { "speech", [rate] { return makeSpeech (rate, 30.0); }, 24, -16.0f, -1.0f },
        { "pink noise",
          [rate] {
              return makeProgramme ({ rate, 30.0, 2, -21.0, -100.0, 2.0 });
          },
          24, -9.0f, -1.0f },
        { "quiet programme with sparse transients",
          [rate] {
              return makeProgramme ({ rate, 30.0, 2, -16.0, -0.5, 2.0 });
          },
          24, -16.0f, -1.0f },
        { "quiet programme with sparse transients",
          [rate] {
              return makeProgramme ({ rate, 30.0, 2, -16.0, -0.5, 2.0 });
          },
          24, -9.0f, -1.0f },
        { "programme, dense transients",
          [rate] {
              return makeProgramme ({ rate, 20.0, 2, -18.0, -6.0, 0.5 });
          },
          24, -9.0f, -1.0f },
        { "pink noise",
          [rate] {
              return makeProgramme ({ rate, 20.0, 2, -21.0, -100.0, 2.0 });
          },
          24, -8.0f, -1.0f },
        { "programme, sparse transients",
          [rate] {
              return makeProgramme ({ rate, 20.0, 2, -24.0, -3.0, 1.0 });
          },
          24, -9.0f, -1.0f },
        { "end-to-end test programme, 12 s",
          [rate] {
              return makeProgramme ({ rate, 12.0, 2, -16.0, -0.5, 2.0 });
          },
          16, -16.0f, -1.0f },
        { "track12 as it is", [] { return recording ("track12.ogg"); }, 16, -13.0f, -1.0f },
        { "track17 as it is", [] { return recording ("track17.ogg"); }, 16, -13.0f, -1.0f },
        { "sine bursts (limited by more than 20 dB)", [rate] { return sineBursts (rate, 20.0); }, 24, -9.0f, -1.0f },
        { "square wave at -20 dBFS", [rate] { return square (rate, 10.0, -20.0); }, 24, 0.0f, -1.0f },
        { "square wave at -20 dBFS", [rate] { return square (rate, 10.0, -20.0); }, 24, 3.0f, -1.0f },
    };
    // The header row of the table that each runCase call extends.
    std::printf ("| case | target | source | passes | gain | output meter | libebur128 | true peak | time |\n");
    for (const auto& c : cases)
        runCase (c);
}
