// The engine end to end: files of every readable format, rate and layout are analysed and normalised headless,
// and the written file is measured with an independent meter.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace normalisation_end_to_end_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// libebur128 reads true peak on a 4x interpolated signal, our limiter on its own oversampled one; the two may
// differ by a few hundredths of a dB on the same samples.
constexpr double truePeakReadingTolerance = 0.1;
constexpr double loudnessTolerance = 0.1;

const juce::File drasculaMusic ("/usr/share/scummvm/drascula/audio");

/** Where a test file comes from: generated audio written in a format, or a recording as it is packaged. */
struct Source
{
    std::string label;
    FileFormat format;
    juce::String extension;
    double sampleRate;
    int numChannels;
    int bitsPerSample;
    std::function<Channels (double rate, int numChannels)> makeAudio;
    std::optional<juce::AudioChannelSet> layout;
    std::vector<int> referenceChannelTypes;
    juce::File recordingAsPackaged; // used as it is when set
};

struct NormalisationCase
{
    Source source;
    const char* preset;
    float target;
    float truePeakLimit;
    bool needsLimiting;
};

const char* const broadcastPreset = "EBU R-128 v.3";               // -23 LUFS, -1 dBTP
const char* const streamingPreset = "Apple Sound Check / Pandora"; // -16 LUFS, -1 dBTP
const char* const loudStreamingPreset = "Youtube";                 // -13 LUFS, -1 dBTP

Source generated (const char* label, FileFormat format, const char* extension, double rate, int numChannels, int bits,
                  std::function<Channels (double, int)> makeAudio,
                  std::optional<juce::AudioChannelSet> layout = std::nullopt, std::vector<int> referenceTypes = {})
{
    return {
        label, format, extension, rate, numChannels, bits, std::move (makeAudio), layout, std::move (referenceTypes), {}
    };
}

// A track of the packaged game music (44.1 kHz stereo Ogg Vorbis, around -14 LUFS with peaks near full scale).
juce::File recording (const char* track) { return drasculaMusic.getChildFile (track); }

Channels recordingChannels (const char* track, int numChannels)
{
    auto content = readAudioFile (recording (track));
    if (numChannels == 1)
    {
        for (size_t i = 0; i < content.channels[0].size(); ++i)
            content.channels[0][i] = 0.5f * (content.channels[0][i] + content.channels[1][i]);
        content.channels.resize (1);
    }
    return content.channels;
}

Channels quietProgramme (double rate, int numChannels)
{
    return makeProgramme ({ rate, 12.0, numChannels, -16.0, -100.0, 2.0 });
}

// Loudness around -25 LUFS with sparse transients at the top of the range: raising it breaks the limit.
Channels spikyProgramme (double rate, int numChannels)
{
    return makeProgramme ({ rate, 12.0, numChannels, -16.0, -0.5, 2.0 });
}

const std::vector<int> fivePointOneTypes{ EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                                          EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };

std::vector<NormalisationCase> generatedCases()
{
    const auto quiet = quietProgramme;
    const auto spiky = spikyProgramme;
    const auto surround = juce::AudioChannelSet::create5point1();
    return {
        { generated ("44.1 kHz stereo WAV 16 bit", FileFormat::wav, ".wav", 44100, 2, 16, quiet), broadcastPreset, -23,
          -1, false },
        { generated ("44.1 kHz stereo WAV 16 bit", FileFormat::wav, ".wav", 44100, 2, 16, spiky), streamingPreset, -16,
          -1, true },
        { generated ("48 kHz mono WAV 24 bit", FileFormat::wav, ".wav", 48000, 1, 24, quiet), broadcastPreset, -23, -1,
          false },
        { generated ("48 kHz mono WAV 24 bit", FileFormat::wav, ".wav", 48000, 1, 24, spiky), streamingPreset, -16, -1,
          true },
        { generated ("48 kHz 5.1 WAV 24 bit", FileFormat::wav, ".wav", 48000, 6, 24, quiet, surround,
                     fivePointOneTypes),
          broadcastPreset, -23, -1, false },
        { generated ("48 kHz 5.1 WAV 24 bit", FileFormat::wav, ".wav", 48000, 6, 24, spiky, surround,
                     fivePointOneTypes),
          streamingPreset, -16, -1, true },
        { generated ("44.1 kHz stereo WAV 32 bit float", FileFormat::wav, ".wav", 44100, 2, 32, spiky), streamingPreset,
          -16, -1, true },
        { generated ("44.1 kHz stereo AIFF 16 bit", FileFormat::aiff, ".aif", 44100, 2, 16, spiky), streamingPreset,
          -16, -1, true },
        { generated ("48 kHz stereo FLAC 24 bit", FileFormat::flac, ".flac", 48000, 2, 24, quiet), broadcastPreset, -23,
          -1, false },
        { generated ("48 kHz stereo Ogg Vorbis", FileFormat::ogg, ".ogg", 48000, 2, 16, spiky), streamingPreset, -16,
          -1, true },
    };
}

std::vector<NormalisationCase> recordingCases()
{
    const auto track17 = [] (double, int n) { return recordingChannels ("track17.ogg", n); };
    const auto track12 = [] (double, int n) { return recordingChannels ("track12.ogg", n); };
    Source oggAsPackaged{ "track12.ogg as packaged", FileFormat::ogg, ".ogg", 44100, 2, 16, {}, {}, {},
                          recording ("track12.ogg") };
    return {
        { oggAsPackaged, broadcastPreset, -23, -1, false },
        { oggAsPackaged, loudStreamingPreset, -13, -1, true },
        { generated ("track17 mono WAV 16 bit", FileFormat::wav, ".wav", 44100, 1, 16, track17), broadcastPreset, -23,
          -1, false },
        { generated ("track17 mono WAV 16 bit", FileFormat::wav, ".wav", 44100, 1, 16, track17), loudStreamingPreset,
          -13, -1, true },
        { generated ("track12 stereo FLAC 16 bit", FileFormat::flac, ".flac", 44100, 2, 16, track12),
          loudStreamingPreset, -13, -1, true },
        { generated ("track12 stereo AIFF 24 bit", FileFormat::aiff, ".aiff", 44100, 2, 24, track12), broadcastPreset,
          -23, -1, false },
    };
}

struct Outcome
{
    juce::String status;
    bool searched = false;
    juce::File output;
    float outputMeterLoudness = 0.0f; // what the engine's own output meter read
};

Outcome normaliseFile (const juce::File& input, const char* preset)
{
    TestFolder work;
    EngineHarness engine (work.get());
    engine.usePreset (preset);
    engine.load (input);
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    Outcome outcome;
    outcome.status = engine.normalise();
    outcome.searched = engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START);
    outcome.outputMeterLoudness = engine.outputMeter->integratedLoudness;
    // Keep the result beyond the engine's private folder, which goes with the engine.
    outcome.output = input.getSiblingFile ("normalised-" + engine.worker->outputFile.getFileName());
    engine.worker->outputFile.copyFileTo (outcome.output);
    return outcome;
}

void expectNormalised (const Outcome& outcome, const AudioFileContent& source, const NormalisationCase& c,
                       const std::vector<int>& referenceChannelTypes)
{
    ASSERT_EQ (outcome.status, LoudnessMeterWorker::NORMALISED);
    EXPECT_EQ (outcome.searched, c.needsLimiting);

    const auto output = readAudioFile (outcome.output);
    EXPECT_EQ (output.sampleRate, source.sampleRate);
    EXPECT_EQ (output.channels.size(), source.channels.size());
    EXPECT_EQ (output.bitsPerSample, source.bitsPerSample);
    if (c.source.format != FileFormat::ogg) // Vorbis decodes to floats but says 16 bits
    {
        EXPECT_EQ (output.isFloatingPoint, source.isFloatingPoint);
    }
    EXPECT_EQ (output.channels[0].size(), source.channels[0].size());

    // By its own meter the engine reaches the target within the search's tolerance; the independent meter, with
    // its 100 ms block grid against our 20 ms one, within the field's usual tolerance.
    EXPECT_NEAR (outcome.outputMeterLoudness, c.target, 0.05f);
    const auto reference = measureWithReference (output.channels, output.sampleRate, referenceChannelTypes);
    EXPECT_NEAR (reference.integratedLoudness, c.target, loudnessTolerance);
    EXPECT_LE (reference.truePeakDb, c.truePeakLimit + truePeakReadingTolerance);
    std::cerr << "    " << c.source.label << " to " << c.preset << ": " << outcome.outputMeterLoudness
              << " LUFS by the output meter; libebur128: " << reference.integratedLoudness << " LUFS, "
              << reference.truePeakDb << " dBTP\n";
}

void runCase (const NormalisationCase& c)
{
    SCOPED_TRACE (c.source.label + " to " + c.preset);
    TestFolder folder;
    const auto input = folder / ("programme" + c.source.extension);
    if (c.source.recordingAsPackaged.existsAsFile())
        c.source.recordingAsPackaged.copyFileTo (input);
    else
        writeAudioFile (input, c.source.format, c.source.sampleRate, c.source.bitsPerSample,
                        c.source.makeAudio (c.source.sampleRate, c.source.numChannels), c.source.layout);
    const auto source = readAudioFile (input);

    testing::internal::CaptureStdout();
    const auto outcome = normaliseFile (input, c.preset);
    const auto printed = testing::internal::GetCapturedStdout();

    expectNormalised (outcome, source, c, c.source.referenceChannelTypes);
    EXPECT_NE (printed.find ("Time since calculation started: "), std::string::npos);
    EXPECT_EQ (printed.find ("Gain : ") != std::string::npos, c.needsLimiting) << printed;
}
} // namespace

TEST (NormalisationEndToEnd, GeneratedFilesReachTheTargetWithinTheTruePeakLimit)
{
    for (const auto& c : generatedCases())
        runCase (c);
}

TEST (NormalisationEndToEnd, RecordingsReachTheTargetWithinTheTruePeakLimit)
{
    if (!recording ("track12.ogg").existsAsFile() || !recording ("track17.ogg").existsAsFile())
        GTEST_SKIP() << "the drascula-music package is not installed";
    for (const auto& c : recordingCases())
        runCase (c);
}

TEST (NormalisationEndToEnd, APeakInTheLastMillisecondsIsMeasuredAndLimited)
{
    // Quiet noise that ends on a full-scale burst: only a meter fed past the end of the file sees that peak.
    TestFolder folder;
    const auto input = folder / "ends on a peak.wav";
    auto audio = makeProgramme ({ 48000.0, 6.0, 2, -26.0, -100.0, 2.0 });
    const auto burst = static_cast<size_t> (0.004 * 48000.0);
    for (auto& channel : audio)
        for (size_t i = channel.size() - burst; i < channel.size(); ++i)
            channel[i] = (i % 2 == 0 ? 0.99f : -0.99f);
    writeAudioFile (input, FileFormat::wav, 48000.0, 24, audio);

    TestFolder work;
    EngineHarness engine (work.get());
    engine.usePreset (streamingPreset);
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    EXPECT_GT (engine.analysisMeter->truePeakHistory.GetMaxValue(), -1.0f);

    testing::internal::CaptureStdout();
    EXPECT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE (engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START));

    const auto output = readAudioFile (engine.worker->outputFile);
    EXPECT_EQ (output.channels[0].size(), audio[0].size());
    const auto reference = measureWithReference (output.channels, output.sampleRate);
    EXPECT_LE (reference.truePeakDb, -1.0 + truePeakReadingTolerance);
    EXPECT_NEAR (reference.integratedLoudness, -16.0, loudnessTolerance);
}

TEST (NormalisationEndToEnd, ADialogueGatedPresetMeasuresWithThePlatformSpeechDetector)
{
    // The core carries no speech detector of its own: the engine hands its meters the platform's.
    TestFolder folder;
    const auto input = folder / "programme.wav";
    writeAudioFile (input, FileFormat::wav, 48000.0, 24, makeProgramme ({ 48000.0, 4.0, 2, -26.0, -100.0, 2.0 }));

    TestFolder work;
    EngineHarness engine (work.get());
    engine.usePreset ("ATSC A/85:2013 Dialogue Gated");
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    ASSERT_TRUE (engine.analysisMeter->preset.UseDialogueGating);
    EXPECT_EQ (engine.analysisMeter->getLatencyInSamples(), 2048 * 48) << "the decision delay of the detector";
}

namespace
{
struct SearchedNormalisation
{
    juce::String status;
    int passes = 0;
    float outputMeterLoudness = 0.0f;
    float outputMeterTruePeak = 0.0f;
    ReferenceMeasurement reference;
    std::string printed;
};

SearchedNormalisation normaliseWithSearch (const Channels& audio, const char* preset)
{
    TestFolder folder;
    const auto input = folder / "programme.wav";
    writeAudioFile (input, FileFormat::wav, 44100.0, 24, audio);
    TestFolder work;
    EngineHarness engine (work.get());
    engine.usePreset (preset);
    engine.load (input);
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    SearchedNormalisation outcome;
    testing::internal::CaptureStdout();
    outcome.status = engine.normalise();
    outcome.printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE (engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START));
    outcome.passes = engine.worker->passCount;
    if (outcome.status == LoudnessMeterWorker::NORMALISED)
    {
        outcome.outputMeterLoudness = engine.outputMeter->integratedLoudness;
        outcome.outputMeterTruePeak = engine.outputMeter->truePeakHistory.GetMaxValue();
        outcome.reference = measureWithReference (engine.worker->outputFile);
    }
    return outcome;
}
} // namespace

TEST (NormalisationEndToEnd, AQuietTrackWithHighCrestFactorReachesAClubLevelInAFewPasses)
{
    // Around -22 LUFS with transients every half second some 15 dB above the loudness: brought to -9 LUFS most of
    // it is limited, and each dB more gain adds only a fraction of a dB of loudness.
    const auto outcome = normaliseWithSearch (makeProgramme ({ 44100.0, 20.0, 2, -18.0, -6.0, 0.5 }),
                                              "SAE Club Recommendation"); // -9 LUFS, -1 dBTP
    ASSERT_EQ (outcome.status, LoudnessMeterWorker::NORMALISED) << outcome.printed;
    EXPECT_LE (outcome.passes, 8) << outcome.printed;
    EXPECT_NEAR (outcome.outputMeterLoudness, -9.0f, 0.05f) << outcome.printed;
    EXPECT_LE (outcome.outputMeterTruePeak, -1.0f);
    EXPECT_LE (outcome.reference.truePeakDb, -1.0 + truePeakReadingTolerance);
    EXPECT_NEAR (outcome.reference.integratedLoudness, -9.0, loudnessTolerance);
}

TEST (NormalisationEndToEnd, APeakInTheOpeningIsLimitedInTheSearchAsInTheWrittenFile)
{
    // A quiet tone with a full-scale burst every two seconds, the first in the opening 10 ms: what the search
    // expects of the limited file is what the output meter then measures.
    const auto rate = 44100.0;
    auto tone = makeSine (rate, 440.0, decibelsToGain (-30.0), static_cast<size_t> (rate * 10.0));
    const auto burst = makeSine (rate, 1000.0, 1.0, tone.size());
    const auto spacing = static_cast<size_t> (rate * 2.0);
    for (size_t i = 0; i < tone.size(); ++i)
        if (i % spacing < static_cast<size_t> (rate * 0.01))
            tone[i] = burst[i];

    const auto outcome = normaliseWithSearch ({ tone, tone }, streamingPreset); // -16 LUFS, -1 dBTP
    ASSERT_EQ (outcome.status, LoudnessMeterWorker::NORMALISED) << outcome.printed;
    EXPECT_NEAR (outcome.outputMeterLoudness, -16.0f, 0.05f) << outcome.printed;
    EXPECT_NEAR (outcome.reference.integratedLoudness, -16.0, loudnessTolerance);
    EXPECT_LE (outcome.reference.truePeakDb, -1.0 + truePeakReadingTolerance);
}
} // namespace normalisation_end_to_end_test
