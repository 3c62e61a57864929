// Steady signals read on the meter's 0.1-LU grid: a tone of constant level measures the bin it falls in, not its
// exact loudness. Normalising such a signal must end in a file accepted at the target, on the plain-gain path and on
// the limited one, and the file on disk must measure what the engine reported.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace steady_signal_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
constexpr double rate = 48000.0;
// The meter's resolution: the written file is accepted within one bin of the target.
constexpr float acceptedLu = 0.1f + 1.0e-4f;
// A fresh analysis of the written file reads the same samples the output meter measured.
constexpr float rereadLu = 0.01f;

std::vector<float> tone (double seconds, double amplitude, const std::function<double (double phase)>& wave)
{
    const auto length = static_cast<std::size_t> (seconds * rate);
    std::vector<float> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] =
            static_cast<float> (amplitude * wave (2.0 * std::numbers::pi * 440.0 * static_cast<double> (i) / rate));
    return out;
}

double sine (double phase) { return std::sin (phase); }
double square (double phase) { return std::sin (phase) >= 0.0 ? 1.0 : -1.0; }

// The user's file: five seconds of a 440 Hz tone at 0.3, then 55 seconds of silence.
Channels toneThenSilence (double level)
{
    auto channel = tone (5.0, 0.3 * level, sine);
    channel.resize (static_cast<std::size_t> (60.0 * rate), 0.0f);
    return { channel, channel };
}

Channels steady (double level, const std::function<double (double)>& wave)
{
    const auto channel = tone (10.0, 0.3 * level, wave);
    return { channel, channel };
}

Channels pinkNoise (double level)
{
    const auto length = static_cast<std::size_t> (10.0 * rate);
    return { makePinkNoise (length, 0.3 * level, 11u), makePinkNoise (length, 0.3 * level, 12u) };
}

// For the limited path the steady signal sits 30 dB lower, and a single full-scale sample every second while it
// sounds sets a true peak that any raising gain takes over the limit; the single samples hardly add loudness.
Channels withClicks (Channels channels)
{
    for (auto& channel : channels)
    {
        auto end = channel.size();
        while (end > 0 && channel[end - 1] == 0.0f)
            --end;
        for (auto i = static_cast<std::size_t> (rate / 2); i < end; i += static_cast<std::size_t> (rate))
            channel[i] = 0.99f;
    }
    return channels;
}

struct Signal
{
    const char* label;
    std::function<Channels (double level)> make;
};

struct Outcome
{
    juce::String status;
    bool limited = false;
    float reported = 0.0f;
    float reread = 0.0f;
};

Outcome normalise (const Channels& audio, float target)
{
    TestFolder folder;
    const auto input = folder / "steady.wav";
    writeAudioFile (input, FileFormat::wav, rate, 16, audio);

    EngineHarness engine (folder.get());
    MeterPreset preset;
    preset.Name = "Steady";
    preset.TargetIntegratedLoudness = target;
    preset.UpperIntegratedLoudnessToleranceLimit = target + 1.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = target - 1.0f;
    preset.MaxTruePeak = -1.0f;
    engine.settings.SaveNewPreset (preset, {});
    engine.usePreset ("Steady");
    engine.load (input);
    Outcome outcome;
    outcome.status = engine.analyse();
    if (outcome.status != LoudnessMeterWorker::ANALYSED)
        return outcome;

    testing::internal::CaptureStdout();
    outcome.status = engine.normalise();
    testing::internal::GetCapturedStdout();
    outcome.limited = engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START);
    outcome.reported = engine.outputMeter->integratedLoudness;
    if (outcome.status != LoudnessMeterWorker::NORMALISED)
        return outcome;

    EngineHarness reader (folder.get());
    reader.usePreset ("Steady");
    reader.load (engine.worker->outputFile);
    if (reader.analyse() == LoudnessMeterWorker::ANALYSED)
        outcome.reread = reader.analysisMeter->integratedLoudness;
    return outcome;
}
} // namespace

TEST (SteadySignals, AreNormalisedAndAcceptedOnBothPathsAtEveryTarget)
{
    const std::vector<Signal> signals{
        { "440 Hz tone then 55 s of silence", toneThenSilence },
        { "440 Hz sine", [] (double level) { return steady (level, sine); } },
        { "440 Hz square", [] (double level) { return steady (level, square); } },
        { "pink noise", pinkNoise },
    };
    const float targets[] = { -16.0f, -23.0f, -30.0f };

    for (const auto& signal : signals)
        for (const auto target : targets)
            for (const bool limited : { false, true })
            {
                const auto label = std::string (signal.label) + " to " + std::to_string (target) +
                                   (limited ? " LUFS, limited" : " LUFS, plain gain");
                SCOPED_TRACE (label);
                const auto audio = limited ? withClicks (signal.make (decibelsToGain (-30.0))) : signal.make (1.0);
                const auto outcome = normalise (audio, target);
                ASSERT_EQ (outcome.status, LoudnessMeterWorker::NORMALISED);
                EXPECT_EQ (outcome.limited, limited);
                EXPECT_NEAR (outcome.reported, target, acceptedLu);
                EXPECT_NEAR (outcome.reread, outcome.reported, rereadLu);
            }
}

// The preset is read once, when the file is analysed: a preset chosen in the settings afterwards (by the user, or by
// the analyser plug-in, which shares the file) changes neither the target, the limit nor how the output is measured.
TEST (SteadySignals, APresetChosenAfterTheAnalysisDoesNotChangeTheNormalisation)
{
    TestFolder folder;
    const auto input = folder / "percussion.wav";
    writeAudioFile (input, FileFormat::wav, 44100.0, 32, makeSparsePercussion (44100.0, 8.0, 1));

    EngineHarness engine (folder.get());
    MeterPreset preset;
    preset.TargetIntegratedLoudness = -16.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -15.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -17.0f;
    preset.MaxTruePeak = -1.0f;
    preset.Name = "Gated";
    preset.IntegratedGatingType = 1;
    engine.settings.SaveNewPreset (preset, {});
    preset.Name = "Absolute gate only";
    preset.IntegratedGatingType = 2;
    preset.TargetIntegratedLoudness = -30.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -29.0f;
    preset.LowerIntegratedLoudnessToleranceLimit = -31.0f;
    preset.MaxTruePeak = -10.0f;
    engine.settings.SaveNewPreset (preset, {});

    engine.usePreset ("Gated");
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    engine.usePreset ("Absolute gate only");

    testing::internal::CaptureStdout();
    const auto status = engine.normalise();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ (status, LoudnessMeterWorker::NORMALISED);

    const auto& output = *engine.outputMeter;
    EXPECT_EQ (output.preset.Name, "Gated");
    EXPECT_EQ (output.preset.IntegratedGatingType, 1);
    EXPECT_NEAR (output.integratedLoudness.load(), -16.0f, acceptedLu);
    EXPECT_LE (output.truePeakHistory.GetMaxValue(), -1.0f + 0.2f);
    // Estimate and written file agree, gated alike: one writing was enough.
    EXPECT_EQ (engine.worker->writingPassCount.load(), 1);

    EngineHarness reader (folder.get());
    reader.usePreset ("Gated");
    reader.load (engine.worker->outputFile);
    ASSERT_EQ (reader.analyse(), LoudnessMeterWorker::ANALYSED);
    EXPECT_NEAR (reader.analysisMeter->integratedLoudness.load(), output.integratedLoudness.load(), rereadLu);
}
} // namespace steady_signal_test
