// The writing pass reads ahead and writes behind on threads of its own: its file must be byte for byte the one
// the same steps give one block after the other on one thread, its readings the same, and a stop while it writes
// must leave nothing behind.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "InputAudioFile.h"
#include "NormalisationLimiter.h"
#include "NormalisedFileWriter.h"
#include "PlatformSpeechDetector.h"
#include "ProgrammeSignals.h"
#include "TruePeakRegions.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace writing_pass_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// Readings of the serial run, compared for exact equality with the output meter's.
struct SerialResult
{
    float integratedLoudness = 0.0f;
    float loudnessRange = 0.0f;
};

/** The writing pass as one loop on this thread: read a block, raise it by the gain, let the output meter limit
    (around the flagged places) and measure it, write what it gives back. */
SerialResult writeSerially (const EngineHarness& engine, bool limiting, const juce::File& output)
{
    const auto& analysis = *engine.analysisMeter;
    const auto gainDb = engine.worker->currentGainDb.load();
    const auto truePeakLimit = analysis.preset.MaxTruePeak;
    // Built from the analysis meter's rate, preset, warning settings and RMS frame length and from
    // the worker's channel layout, at passBlockSize.
    SingleThreadedLoudnessMeter meter (normalisationLimiter (limiting, truePeakLimit), analysis.sampleRate,
                                       passBlockSize, ChannelConfiguration (engine.worker->getChannelLayout()),
                                       analysis.preset, analysis.warningSettings, analysis.RmsFrameLengthMs,
                                       speechDetectorCalls());
    // Flags history values above limit minus gain, the places that would cross the limit once
    // raised; with a -1 dB limit and +4 dB gain, that means values above -5 dB. Without limiting
    // there are no areas and the limiter stays off.
    const auto areas = limiting ? flagTruePeakAreas (analysis.truePeakHistory, truePeakLimit - gainDb) : nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = openAudioFileReader (engine.worker->inputFile, formats);
    juce::WavAudioFormat wav;
    NormalisedFileWriter writer (output, wav, *reader);

    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), passBlockSize);
    std::vector<float*> channels;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        channels.push_back (buffer.getWritePointer (channel));
    // Decibels to a linear factor: +6 dB gives about 1.995.
    const auto gainFactor = static_cast<float> (std::pow (10.0, gainDb / 20.0));
    const auto oneSecond = static_cast<unsigned long long> (reader->sampleRate);
    const auto length = reader->lengthInSamples;
    // Handed to readNextPassBlock; the loop only ends when that returns 0, once both the file and
    // the tail are used up.
    auto tail = static_cast<juce::int64> (meter.getTailLengthInSamples());
    juce::int64 position = 0, written = 0;
    for (;;)
    {
        // Taken before the read, so a block counts as from the file if it starts inside it.
        const bool fromFile = position < length;
        const auto n = readNextPassBlock (*reader, buffer, position, tail);
        if (n == 0)
            break;
        if (areas != nullptr && fromFile)
        {
            const auto end = static_cast<unsigned long long> (position);
            // Clamped at 0 so that the unsigned subtraction cannot wrap during the first second.
            const auto windowStart = end > oneSecond ? end - oneSecond : 0;
            // Worked: end 441000 at 44.1 kHz with n = 8192 checks 396900 to 396900 + 8192 + 88200
            // = 493292.
            meter.limiterActive = windowMeetsSpan (areas->areas, windowStart,
                                                   windowStart + static_cast<unsigned long long> (n) + 2 * oneSecond);
        }
        else
        {
            // Blocks past the file's end limit whenever there are areas at all.
            meter.limiterActive = areas != nullptr;
        }
        buffer.applyGain (0, n, gainFactor);
        const auto returned = meter.ProcessBlock (n, channels.data());
        // The meter may hand back a different count than it took; writing stops at the input's
        // length, so the tail never makes the file longer.
        const auto toWrite = static_cast<int> (std::min<juce::int64> (returned, length - written));
        writer.write (channels.data(), toWrite);
        written += toWrite;
    }
    writer.finish();
    // Final readings, once everything has gone through the meter.
    meter.updateIntegratedLoudness();
    meter.updateLoudnessRange();
    return { meter.integratedLoudness, meter.loudnessRange };
}
} // namespace

TEST (WritingPass, TheFileAndTheReadingsAreThoseOfTheSameStepsOneBlockAfterTheOther)
{
    struct Case
    {
        const char* preset;
        bool limiting;
        int bitsPerSample;
        double transientPeakDb;
    };
    // Transients six seconds apart: the limiter is switched on around each one and off between them.
    const Case cases[] = { { "Apple Sound Check / Pandora", true, 16, -0.5 },
                           { "Apple Sound Check / Pandora", true, 24, -0.5 },
                           { "EBU R-128 v.3", false, 16, -100.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + ", " + juce::String (c.bitsPerSample) + " bits");
        TestFolder folder;
        const auto input = folder / "programme.wav";
        writeAudioFile (input, FileFormat::wav, 44100.0, c.bitsPerSample,
                        makeProgramme ({ 44100.0, 20.0, 2, -16.0, c.transientPeakDb, 6.0 }));
        EngineHarness engine (folder.get());
        engine.usePreset (c.preset);
        engine.load (input);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
        testing::internal::CaptureStdout();
        ASSERT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
        testing::internal::GetCapturedStdout();
        // A gain search runs in exactly the rows that limit.
        ASSERT_EQ (engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START), c.limiting);

        const auto serialFile = folder / "serial.wav";
        const auto serial = writeSerially (engine, c.limiting, serialFile);

        juce::MemoryBlock pipelined, oneByOne;
        ASSERT_TRUE (engine.worker->outputFile.loadFileAsData (pipelined));
        ASSERT_TRUE (serialFile.loadFileAsData (oneByOne));
        // More than 3,528,000 bytes, the size of 20 s of 16-bit stereo at 44.1 kHz, so an empty or
        // cut file cannot pass as equal.
        EXPECT_GT (pipelined.getSize(), 44100u * 20u * 2u * 2u);
        // Equal byte for byte, header included.
        EXPECT_TRUE (pipelined == oneByOne);
        // Exact float equality: the readings must match bit for bit, not within a tolerance.
        EXPECT_EQ (engine.outputMeter->integratedLoudness.load(), serial.integratedLoudness);
        EXPECT_EQ (engine.outputMeter->loudnessRange.load(), serial.loudnessRange);
    }
}

TEST (WritingPass, AStopWhileTheFileIsWrittenSaysNothingAndLeavesNoPartialFile)
{
    // Plain gain: the pass goes straight to writing, long enough to be stopped in the middle.
    TestFolder folder;
    const auto input = folder / "long.wav";
    writeAudioFile (input, FileFormat::wav, 44100.0, 16, makeProgramme ({ 44100.0, 240.0, 2, -16.0 }));
    EngineHarness engine (folder.get());
    engine.usePreset ("EBU R-128 v.3");
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    engine.messages.clear();

    testing::internal::CaptureStdout();
    engine.worker->normalise();
    // Taken before the stop, because a stopped pass resets outputFile to the empty file.
    const auto outputFile = engine.worker->outputFile;
    // Waits for a tenth of the progress, or for the pass to end on its own, in which case the
    // check below fails instead of the test hanging.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return engine.worker->workProgress > 0.1f || !engine.worker->isWorking; }));
    // Recorded before the stop, which clears isWorking.
    const bool stoppedWhileWriting = engine.worker->isWorking;
    engine.worker->stopWorkAndReset();
    runMessageLoopFor (200);
    testing::internal::GetCapturedStdout();

    ASSERT_TRUE (stoppedWhileWriting) << "the pass ended before it could be stopped";
    EXPECT_TRUE (engine.messages.isEmpty()) << engine.messages.joinIntoString (", ");
    // The path the pass was writing to no longer exists.
    EXPECT_FALSE (outputFile.exists());
    EXPECT_EQ (engine.worker->outputFile, juce::File());
    EXPECT_TRUE (engine.outputFolder.getFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}
} // namespace writing_pass_test
