// The loudness the gain search expects is the loudness of the file the engine writes: for dense and sparse
// material, speech, noise, stereo and 5.1, at 44.1, 48 and 96 kHz, each at two presets. The search's last
// estimate, the output meter's reading while writing, a fresh analysis of the written file and libebur128's
// reading are printed as a table:
//   build/test/tests/normaliser/engine/kolu_normaliser_engine_tests --gtest_filter='WrittenLoudness*'
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace written_loudness_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// The gain search ends within this of the target; its estimate must agree with the written file as closely.
constexpr float searchTolerance = 0.05f;
// A fresh analysis reads the written file, whose samples are the output meter's rounded to the file's format.
constexpr float rereadTolerance = 0.01f;

const char* const broadcastPreset = "EBU R-128 v.3";               // -23 LUFS, -1 dBTP
const char* const streamingPreset = "Apple Sound Check / Pandora"; // -16 LUFS, -1 dBTP
const char* const loudStreamingPreset = "Spotify";                 // -14 LUFS, -1 dBTP

struct Material
{
    const char* label;
    double sampleRate;
    int bitsPerSample;
    std::function<Channels (double rate)> makeAudio;
    std::vector<const char*> presets;
    std::optional<juce::AudioChannelSet> layout = std::nullopt;
};

Channels track12LoudMaster (double)
{
    auto channels = readAudioFile (juce::File ("/usr/share/scummvm/drascula/audio/track12.ogg")).channels;
    const auto gain = static_cast<float> (decibelsToGain (4.0));
    for (auto& channel : channels)
        for (auto& sample : channel)
            sample *= gain;
    return channels;
}

struct Reading
{
    juce::String status;
    int passes = 0;
    int writingPasses = 0;
    float target = 0.0f;
    float source = 0.0f;
    float estimate = 0.0f;
    float outputMeter = 0.0f;
    float reread = 0.0f;
    ReferenceMeasurement reference;
};

Reading normaliseAndMeasure (const Material& material, const char* preset)
{
    TestFolder folder;
    const auto input = folder / "source.wav";
    writeAudioFile (input, FileFormat::wav, material.sampleRate, material.bitsPerSample,
                    material.makeAudio (material.sampleRate), material.layout);

    Reading reading;
    EngineHarness engine (folder.get());
    engine.usePreset (preset);
    engine.load (input);
    if (engine.analyse() != LoudnessMeterWorker::ANALYSED)
        return reading;
    reading.target = engine.analysisMeter->preset.TargetIntegratedLoudness;
    reading.source = engine.analysisMeter->integratedLoudness;

    testing::internal::CaptureStdout();
    reading.status = engine.normalise();
    testing::internal::GetCapturedStdout();
    reading.passes = engine.worker->passCount;
    reading.writingPasses = engine.worker->writingPassCount;
    reading.estimate = engine.worker->resultLoudness;
    reading.outputMeter = engine.outputMeter->integratedLoudness;
    if (reading.status != LoudnessMeterWorker::NORMALISED)
        return reading;
    const auto written = engine.worker->outputFile;
    reading.reference = measureWithReference (written);
    EngineHarness reader (folder.get());
    reader.usePreset (preset);
    reader.load (written);
    if (reader.analyse() == LoudnessMeterWorker::ANALYSED)
        reading.reread = reader.analysisMeter->integratedLoudness;
    return reading;
}
} // namespace

TEST (WrittenLoudness, TheSearchsEstimateIsTheLoudnessOfTheWrittenFile)
{
    const std::vector<Material> materials{
        { "sparse percussion, mono 44.1 kHz float",
          44100.0,
          32,
          [] (double rate) { return makeSparsePercussion (rate, 8.0, 1); },
          { broadcastPreset, streamingPreset } },
        { "dense music (track12 + 4 dB), 44.1 kHz float",
          44100.0,
          32,
          track12LoudMaster,
          { broadcastPreset, loudStreamingPreset } },
        { "speech, 48 kHz",
          48000.0,
          24,
          [] (double rate) { return makeSpeech (rate, 15.0); },
          { broadcastPreset, streamingPreset } },
        { "pink noise, 48 kHz",
          48000.0,
          24,
          [] (double rate) {
              return makeProgramme ({ rate, 12.0, 2, -21.0, -100.0, 2.0 });
          },
          { broadcastPreset, loudStreamingPreset } },
        { "5.1 programme with transients, 48 kHz",
          48000.0,
          24,
          [] (double rate) {
              return makeProgramme ({ rate, 12.0, 6, -24.0, -1.0, 1.0 });
          },
          { broadcastPreset, streamingPreset },
          juce::AudioChannelSet::create5point1() },
        { "sparse percussion, stereo 96 kHz float",
          96000.0,
          32,
          [] (double rate) { return makeSparsePercussion (rate, 8.0, 2); },
          { broadcastPreset, streamingPreset } },
        { "programme with sparse transients, 96 kHz",
          96000.0,
          24,
          [] (double rate) {
              return makeProgramme ({ rate, 12.0, 2, -16.0, -0.5, 2.0 });
          },
          { broadcastPreset, loudStreamingPreset } },
    };

    std::printf ("| material | preset | source | passes | written | estimate | output meter | re-read | libebur128 | "
                 "true peak |\n");
    for (const auto& material : materials)
        for (const auto* preset : material.presets)
        {
            const auto label = std::string (material.label) + " to " + preset;
            SCOPED_TRACE (label);
            const auto r = normaliseAndMeasure (material, preset);
            std::printf ("| %s | %s | %.2f | %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f dBTP |\n", material.label,
                         preset, r.source, r.passes, r.writingPasses, r.estimate, r.outputMeter, r.reread,
                         r.reference.integratedLoudness, r.reference.truePeakDb);
            std::fflush (stdout);
            ASSERT_EQ (r.status, LoudnessMeterWorker::NORMALISED);
            EXPECT_NEAR (r.estimate, r.outputMeter, searchTolerance);
            EXPECT_NEAR (r.outputMeter, r.target, searchTolerance);
            EXPECT_NEAR (r.reread, r.outputMeter, rereadTolerance);
            // The estimate alone brought the file to the target: the written file needed no second writing.
            EXPECT_EQ (r.writingPasses, 1);
        }
}

// A file whose written loudness misses the target although the estimate met it is not reported as normalised: the
// gain is corrected by what the output meter measured (through the search where there is one) and the file is written
// again. Here the output is an 8-bit file brought down to -37 LUFS, a few steps of the format: the rounding to 8 bits
// adds loudness that no estimate from the analysis holds and that the output meter, measuring the samples as the file
// holds them, sees (some 0.5 LU at the first writing).
TEST (WrittenLoudness, AWrittenFileThatMissesTheTargetIsWrittenAgain)
{
    struct Case
    {
        const char* label;
        double transientPeakDb; // -100: none, plain gain; else the limiter works on the transients
        float truePeakLimit;
        juce::StringArray messages;
    };
    const Case cases[] = {
        { "plain gain", -100.0, -1.0f, { LoudnessMeterWorker::ANALYSED, LoudnessMeterWorker::NORMALISED } },
        { "limited",
          -1.0,
          -20.0f,
          { LoudnessMeterWorker::ANALYSED, LoudnessMeterWorker::INTELLIGENCE_START,
            LoudnessMeterWorker::INTELLIGENCE_END, LoudnessMeterWorker::NORMALISED } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TestFolder folder;
        const auto input = folder / "eight-bit.wav";
        writeAudioFile (input, FileFormat::wav, 48000.0, 8,
                        makeProgramme ({ 48000.0, 8.0, 2, -12.0, c.transientPeakDb, 2.0 }));

        EngineHarness engine (folder.get());
        MeterPreset preset;
        preset.TargetIntegratedLoudness = -37.0f;
        preset.UpperIntegratedLoudnessToleranceLimit = -36.0f;
        preset.LowerIntegratedLoudnessToleranceLimit = -38.0f;
        preset.MaxTruePeak = c.truePeakLimit;
        preset.Name = "Quiet";
        engine.settings.SaveNewPreset (preset, {});
        engine.usePreset ("Quiet");
        engine.load (input);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

        testing::internal::CaptureStdout();
        const auto status = engine.normalise();
        const auto printed = juce::String (testing::internal::GetCapturedStdout());

        ASSERT_EQ (status, LoudnessMeterWorker::NORMALISED);
        EXPECT_GE (engine.worker->writingPassCount.load(), 2);
        EXPECT_NEAR (engine.outputMeter->integratedLoudness.load(), -37.0f, 0.1f + 1.0e-4f);
        // Every pass, the measured ones too, printed its line; the messages are those of one normalisation.
        int linesPrinted = 0;
        for (auto at = printed.indexOf ("Gain : "); at >= 0; at = printed.indexOf (at + 1, "Gain : "))
            ++linesPrinted;
        EXPECT_EQ (linesPrinted, engine.worker->passCount.load()) << printed;
        EXPECT_EQ (engine.messages, c.messages);

        // The file on disk is the last one written, complete, and measures what the output meter said.
        EngineHarness reader (folder.get());
        reader.usePreset ("Quiet");
        reader.load (engine.worker->outputFile);
        ASSERT_EQ (reader.analyse(), LoudnessMeterWorker::ANALYSED);
        EXPECT_NEAR (reader.analysisMeter->integratedLoudness.load(), engine.outputMeter->integratedLoudness.load(),
                     rereadTolerance);
        EXPECT_EQ (readAudioFile (engine.worker->outputFile).channels[0].size(),
                   readAudioFile (input).channels[0].size());
    }
}
} // namespace written_loudness_test
