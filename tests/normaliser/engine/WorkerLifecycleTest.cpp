// The worker's passes against the message thread: stopping, replacing the worker, "Use Values", progress, and
// the messages a listener may and may not receive.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <limits>

namespace worker_lifecycle_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// Quiet noise with transients at full scale: -16 LUFS needs the gain search and limiting.
juce::File writeSpikyProgramme (const juce::File& file, double seconds = 12.0)
{
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, makeProgramme ({ 44100.0, seconds, 2, -16.0, -0.5, 2.0 }));
    return file;
}

// Searches recursively, so a leftover empty subfolder or temporary file also counts as something
// left behind.
bool isEmptyFolder (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty();
}
} // namespace

TEST (WorkerLifecycle, AStoppedAnalysisSaysNothingAndTheNextOneStartsAfresh)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    // Thirty seconds keeps the analysis running long enough for the stop to land in the middle of
    // it.
    engine.load (writeSpikyProgramme (folder / "programme.wav", 30.0));

    engine.worker->analyse();
    // isWorking and hasStarted() must already be false straight after the call, not only once
    // messages are processed.
    engine.worker->stopWorkAndReset();
    EXPECT_FALSE (engine.worker->isWorking);
    EXPECT_FALSE (engine.worker->hasStarted());
    // Gives any message the stopped pass had queued 200 ms to arrive, so an empty list shows it
    // was dropped rather than late.
    runMessageLoopFor (200);
    EXPECT_TRUE (engine.messages.isEmpty()) << engine.messages.joinIntoString (", ");

    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    // Exactly one ANALYSED: nothing from the stopped pass leaks into the new one.
    EXPECT_EQ (engine.messages, juce::StringArray (LoudnessMeterWorker::ANALYSED));
}

TEST (WorkerLifecycle, AStoppedNormalisationSaysNothingMoreAndLeavesNoPartialFile)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    engine.load (writeSpikyProgramme (folder / "programme.wav"));
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    // Swallows what normalisation prints to stdout; the captured text is discarded.
    testing::internal::CaptureStdout();
    engine.worker->normalise();
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START); }));
    // The stop comes once the gain search has begun, so INTELLIGENCE_END and NORMALISED must never
    // follow and the unfinished output must be gone.
    engine.worker->stopWorkAndReset();
    runMessageLoopFor (200);
    testing::internal::GetCapturedStdout();

    EXPECT_FALSE (engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_END));
    EXPECT_FALSE (engine.messages.contains (LoudnessMeterWorker::NORMALISED));
    // A stopped pass resets outputFile to the empty juce::File.
    EXPECT_EQ (engine.worker->outputFile, juce::File());
    EXPECT_TRUE (isEmptyFolder (engine.outputFolder.getFolder()));
}

TEST (WorkerLifecycle, TextsOnTheirWayWhenAPassStopsAreDropped)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    engine.load (writeSpikyProgramme (folder / "programme.wav"));
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    // Cleared so that the final check sees only what this normalisation sends.
    engine.messages.clear();

    // The progress listeners run in the worker's tick right after it has sent what the pass said. Once the search
    // has begun (progress 0.2) its "IntelligenceStart" has been sent or is about to be; the stop comes before
    // the message loop has delivered it.
    bool stopped = false;
    bool alreadyDelivered = false;
    engine.worker->setUpdateListener (
        [&] (float progress)
        {
            // The stopped flag limits the stop to one call, and ticks below 0.2 do nothing.
            if (stopped || progress < 0.2f)
                return;
            // Records whether the text had already arrived; if it had, a dropped text cannot be
            // told apart from a delivered one, and the test is skipped.
            alreadyDelivered = engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START);
            stopped = true;
            // Stops from inside the listener, before the message loop delivers what the tick sent.
            engine.worker->stopWorkAndReset();
        });
    testing::internal::CaptureStdout();
    engine.worker->normalise();
    // Runs the loop until the listener has stopped the pass, then 300 ms more for anything still
    // queued.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stopped; }));
    runMessageLoopFor (300);
    testing::internal::GetCapturedStdout();

    if (alreadyDelivered)
        GTEST_SKIP() << "the text was delivered before the stop";
    EXPECT_TRUE (engine.messages.isEmpty()) << engine.messages.joinIntoString (", ");

    // The listeners are back for the next pass.
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
}

TEST (WorkerLifecycle, AReplacedWorkerDeliversNothingMore)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    const auto first = writeSpikyProgramme (folder / "first.wav");
    engine.load (first);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    // A new file is chosen in the middle of the gain search: the old worker goes at once.
    testing::internal::CaptureStdout();
    engine.worker->normalise();
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START); }));
    // Cleared so that only what arrives after the switch is checked.
    engine.messages.clear();
    // Loading a new file mid-search replaces the worker while the old one is still working.
    engine.load (writeSpikyProgramme (folder / "second.wav", 6.0));
    runMessageLoopFor (300);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE (engine.messages.isEmpty()) << engine.messages.joinIntoString (", ");
    EXPECT_TRUE (isEmptyFolder (engine.outputFolder.getFolder())) << "the old worker's unfinished file went with it";

    // The replacement worker analyses normally.
    EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
}

TEST (WorkerLifecycle, UseValuesDuringTheFirstSearchPassWritesWithThePlainGain)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    engine.load (writeSpikyProgramme (folder / "programme.wav"));
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    // The gain that only moves the measured loudness onto the -16 target, e.g. a programme
    // measured at -20 LUFS gives +4 dB.
    const auto plainGain = -16.0f - engine.analysisMeter->integratedLoudness.load();

    testing::internal::CaptureStdout();
    engine.worker->normalise();
    engine.worker->requestUseValues(); // before the pass thread has measured its first region
    const auto status = engine.waitForEndOfPass();
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (status, LoudnessMeterWorker::NORMALISED);
    const juce::StringArray expected{ LoudnessMeterWorker::ANALYSED, LoudnessMeterWorker::INTELLIGENCE_START,
                                      LoudnessMeterWorker::INTELLIGENCE_END, LoudnessMeterWorker::NORMALISED };
    EXPECT_EQ (engine.messages, expected);
    // A single pass, and the gain kept is the plain one rather than a searched one.
    EXPECT_EQ (engine.worker->passCount, 1);
    EXPECT_FLOAT_EQ (engine.worker->currentGainDb, plainGain);
    EXPECT_EQ (printed.find ("Gain : "), std::string::npos) << "the interrupted pass prints no gain";
    // resultLoudness stays at +infinity when no pass was measured.
    EXPECT_EQ (engine.worker->resultLoudness.load(), std::numeric_limits<float>::infinity())
        << "no pass was measured, so there is no expected loudness (not the gain plus nothing)";

    // The request was taken by that search: the next normalisation searches in full.
    testing::internal::CaptureStdout();
    // The request was consumed, so this call searches in full and prints its gain.
    EXPECT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
    const auto secondPrinted = testing::internal::GetCapturedStdout();
    EXPECT_NE (secondPrinted.find ("Gain : "), std::string::npos);
    // The full search settles on a gain other than the plain one.
    EXPECT_NE (engine.worker->currentGainDb.load(), plainGain);
}

TEST (WorkerLifecycle, ProgressRisesFromZeroToOne)
{
    TestFolder folder;
    EngineHarness engine (folder.get());
    // Long enough that the analysis outlasts several of the 25 Hz progress ticks, however fast the meter gets.
    engine.load (writeSpikyProgramme (folder / "programme.wav", 180.0));
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    // At least one tick reported progress; the values never fall and stay within 0 to 1.
    ASSERT_FALSE (engine.progressSeen.empty());
    EXPECT_TRUE (std::is_sorted (engine.progressSeen.begin(), engine.progressSeen.end()));
    EXPECT_GE (engine.progressSeen.front(), 0.0f);
    EXPECT_LE (engine.progressSeen.back(), 1.0f);
    // After the pass, workProgress is exactly 1, not merely close to it.
    EXPECT_EQ (engine.worker->workProgress, 1.0f);
}

TEST (WorkerLifecycle, OutputFilesAreNamedAfterTheSourceInAFormatTheWritersHold)
{
    struct Case
    {
        FileFormat format;
        const char* inputName;
        const char* firstOutput;
        const char* secondOutput;
        const char* formatName;
    };
    // FLAC input, and input with the unknown .data extension, are written as WAV, while AIFF stays
    // AIFF. A second normalisation of the same source gets a (2) suffix instead of overwriting the
    // first output.
    const Case cases[] = {
        { FileFormat::wav, "take.wav", "take.wav", "take(2).wav", "WAV file" },
        { FileFormat::aiff, "take.aif", "take.aif", "take(2).aif", "AIFF file" },
        { FileFormat::flac, "take.flac", "take.wav", "take(2).wav", "WAV file" },
        { FileFormat::wav, "take.data", "take.wav", "take(2).wav", "WAV file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputName);
        // A fresh folder and engine for each row, so the numbering restarts at the plain name.
        TestFolder folder;
        const auto input = folder / c.inputName;
        writeAudioFile (input, c.format, 44100.0, 16, makeProgramme ({ 44100.0, 3.0, 2, -16.0, -100.0, 2.0 }));
        EngineHarness engine (folder.get());
        engine.load (input);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

        testing::internal::CaptureStdout();
        ASSERT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
        EXPECT_EQ (engine.worker->outputFile.getFileName(), juce::String (c.firstOutput));
        ASSERT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (engine.worker->outputFile.getFileName(), juce::String (c.secondOutput));
        EXPECT_EQ (engine.worker->outputFile.getParentDirectory(), engine.outputFolder.getFolder());
        // Reads the written file back, so the format actually used is checked, not just the
        // extension.
        EXPECT_EQ (readAudioFile (engine.worker->outputFile).formatName, juce::String (c.formatName));
    }
}

TEST (WorkerLifecycle, ALongRegionMeasuredInPiecesSideBySideReachesTheTarget)
{
    // Transients every two seconds for thirty-five seconds: one region, cut into pieces for several trial meters.
    TestFolder folder;
    EngineHarness engine (folder.get());
    engine.usePreset ("Apple Sound Check / Pandora");
    const auto input = writeSpikyProgramme (folder / "long.wav", 35.0);
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    testing::internal::CaptureStdout();
    EXPECT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE (engine.messages.contains (LoudnessMeterWorker::INTELLIGENCE_START));
    // The engine's own output meter must be within 0.05 LU of the target. A second measurement by
    // measureWithReference must be within 0.1 LU, with a true peak no more than 0.1 dB above -1
    // dBTP.
    EXPECT_NEAR (engine.outputMeter->integratedLoudness, -16.0f, 0.05f);
    const auto reference = measureWithReference (engine.worker->outputFile);
    EXPECT_NEAR (reference.integratedLoudness, -16.0, 0.1);
    EXPECT_LE (reference.truePeakDb, -1.0 + 0.1);
}

TEST (WorkerLifecycle, TheOutputKeepsTheSourcesMetadataAndDeclaredSpeakers)
{
    TestFolder folder;
    const auto input = folder / "take.wav";
    // BWAV metadata for a 48 kHz file, written into the 24-bit source together with a 5.1 layout
    // on six channels.
    const auto metadata = juce::WavAudioFormat::createBWAVMetadata ("a description", "an originator", "a reference",
                                                                    juce::Time (2026, 0, 2, 3, 4), 48000, "A=PCM");
    writeAudioFile (input, FileFormat::wav, 48000.0, 24, makeProgramme ({ 48000.0, 3.0, 6, -16.0, -100.0, 2.0 }),
                    juce::AudioChannelSet::create5point1(), metadata);
    EngineHarness engine (folder.get());
    engine.load (input);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    testing::internal::CaptureStdout();
    ASSERT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
    testing::internal::GetCapturedStdout();

    const auto source = readAudioFile (input);
    const auto output = readAudioFile (engine.worker->outputFile);
    for (const auto* key : { juce::WavAudioFormat::bwavDescription, juce::WavAudioFormat::bwavOriginator,
                             juce::WavAudioFormat::bwavOriginatorRef, juce::WavAudioFormat::bwavOriginationDate,
                             juce::WavAudioFormat::bwavTimeReference, juce::WavAudioFormat::bwavCodingHistory })
    {
        SCOPED_TRACE (key);
        // Different fallbacks on each side, so a key missing from both files still fails.
        EXPECT_EQ (output.metadata.getValue (key, "missing"), source.metadata.getValue (key, "missing in the source"));
    }
    // The declared speaker layout must survive, not just the channel count.
    EXPECT_EQ (output.layout, juce::AudioChannelSet::create5point1());
}
} // namespace worker_lifecycle_test
