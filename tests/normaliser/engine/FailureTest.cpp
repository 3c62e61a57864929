// Files that cannot be normalised get a clear message, never a success, and leave no partial file behind.
#include "AudioFileHelpers.h"
#include "EngineHarness.h"
#include "GainSearch.h"
#include "NormalisedFileWriter.h"
#include "ProgrammeSignals.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace failure_test
{
using namespace kolu;

using namespace kolu::test;

namespace
{
// Searches recursively and lists folders as well as files, so an empty result means nothing was
// left behind, not even an empty subfolder.
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, true);
}

// The ordinary stereo input at 44100 Hz that every test here can normalise; the seconds argument
// shortens it where only a quick pass is needed.
Channels programme (double seconds = 8.0) { return makeProgramme ({ 44100.0, seconds, 2, -16.0, -100.0, 2.0 }); }

/** Caps the size of every file this process writes, as a full disk would; restored on leaving the scope. */
class ScopedFileSizeLimit
{
public:
    // Only the soft limit (rlim_cur) is lowered and the hard limit is kept, so the destructor can
    // raise the soft limit back to its old value.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        // The limits in force are saved first, so that the destructor restores exactly these.
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing us
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit is restored while SIGXFSZ is still ignored, so no write made between the two
        // calls can end the process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    // Whatever handler was set for SIGXFSZ before the scope; std::signal returned it, and the
    // destructor puts it back.
    void (*previousHandler) (int) = nullptr;
};
} // namespace

// Three unreadable inputs: text under a .wav name, a file that does not exist, and a folder. Each
// must give the same message, built from the file name alone, and the same worker must then accept
// a good file.
TEST (NormaliserFailures, AFileNoFormatReadsIsRefusedAndTheWorkerStaysUsable)
{
    TestFolder folder;
    (folder / "notes.wav").replaceWithText ("these are words, not sound");
    const auto good = folder / "good.wav";
    writeAudioFile (good, FileFormat::wav, 44100.0, 16, programme());
    EngineHarness engine (folder.get());

    // Pairs each input with its exact expected message; for the folder case, the message uses the
    // folder's own name.
    struct Case
    {
        juce::File file;
        std::string expected;
    };
    for (const auto& c :
         { Case{ folder / "notes.wav", "notes.wav is not a readable audio file" },
           Case{ folder / "missing.flac", "missing.flac is not a readable audio file" },
           Case{ folder.get(), folder.get().getFileName().toStdString() + " is not a readable audio file" } })
    {
        // Labels any failed expectation with the case's message, so the three cases can be told
        // apart in the output.
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (errorOf ([&] { engine.load (c.file); }), c.expected);
        // After a failed load, analysing must repeat the load's message rather than start a pass.
        EXPECT_EQ (errorOf ([&] { engine.worker->analyse(); }), c.expected) << "no pass over a missing reader";
        // Normalising gives one fixed message, whichever input failed to load.
        EXPECT_EQ (errorOf ([&] { engine.worker->normalise(); }), "No audio file to normalise");
        // Each refusal must leave isWorking false, so that no pass is still marked as running.
        EXPECT_FALSE (engine.worker->isWorking);

        // The next case loads its bad file onto this worker after a good file has been analysed,
        // so recovery is checked in both directions.
        EXPECT_NO_THROW (engine.worker->setFile (good)) << "the same worker takes the next file";
        EXPECT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
    }
}

TEST (NormaliserFailures, TooManyChannelsAreRefusedBeforeAnyPass)
{
    TestFolder folder;
    const auto file = folder / "eleven.wav";
    // Eleven channels of a constant 0.1, 4410 samples each (0.1 s at 44100 Hz); only the channel
    // count matters here.
    Channels eleven (11, std::vector<float> (4410, 0.1f));
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, eleven);
    EngineHarness engine (folder.get());
    // Loading succeeds; the channel count is refused only when analysis starts, and the message
    // states the count.
    engine.load (file);

    EXPECT_EQ (errorOf ([&] { engine.worker->analyse(); }), "11 channels are not supported. No channel layout found.");
    EXPECT_FALSE (engine.worker->isWorking);
}

// Digital silence (44100 * 5 = 220500 zero samples per channel) and an empty file must both
// analyse, yet both must be refused at normalising.
TEST (NormaliserFailures, ASilentFileIsNotNormalised)
{
    struct Case
    {
        const char* label;
        size_t numSamples;
    };
    for (const auto& c : { Case{ "digital silence", 44100 * 5 }, Case{ "no samples at all", 0 } })
    {
        SCOPED_TRACE (c.label);
        TestFolder folder;
        const auto file = folder / "silence.wav";
        writeAudioFile (file, FileFormat::wav, 44100.0, 16, Channels (2, std::vector<float> (c.numSamples, 0.0f)));
        EngineHarness engine (folder.get());
        engine.load (file);
        // ASSERT rather than EXPECT: the refusal checked below only means something once analysis
        // has finished.
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

        EXPECT_EQ (errorOf ([&] { engine.worker->normalise(); }),
                   "silence.wav is silent (its integrated loudness cannot be measured), so it cannot be normalised");
        EXPECT_FALSE (engine.worker->isWorking);
        // A default juce::File is the empty path, so this shows that no output file was recorded.
        EXPECT_EQ (engine.worker->outputFile, juce::File());
        EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());
    }
}

// The file is loaded but never analysed, so normalising must be refused with a message naming the
// file, and nothing may be written.
TEST (NormaliserFailures, NormalisingBeforeTheAnalysisHasCompletedIsRefused)
{
    TestFolder folder;
    const auto file = folder / "programme.wav";
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, programme());
    EngineHarness engine (folder.get());
    engine.load (file);

    EXPECT_EQ (errorOf ([&] { engine.worker->normalise(); }), "Analyse programme.wav completely before normalising it");
    EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());
}

TEST (NormaliserFailures, ASourceTheWritersCannotHoldIsRefusedBeforeAnyWriting)
{
    // AIFF's sizes are 32 bits wide: a source of more than 4 GiB of samples cannot be written back as AIFF. The
    // source only claims its length; the writer refuses it before reading or writing a sample.
    struct LongSource : juce::AudioFormatReader
    {
        // A null stream: this reader only reports format figures and is never read from.
        LongSource() : AudioFormatReader (nullptr, "AIFF file")
        {
            sampleRate = 44100.0;
            numChannels = 2;
            bitsPerSample = 32;
            // 2^30 frames × 2 channels × 4 bytes = 8 GiB of sample data, over what AIFF's 32-bit
            // sizes can hold.
            lengthInSamples = juce::int64 (1) << 30;
        }
        // Every read reports failure, so the test cannot depend on any sample content.
        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    } source;
    TestFolder folder;
    const auto file = folder / "long.aiff";
    juce::AiffAudioFormat aiff;

    // The refusal must come from the writer's constructor. The message takes the format name, bit
    // depth, channel count and rate from the reader's fields.
    EXPECT_EQ (errorOf ([&] { NormalisedFileWriter writer (file, aiff, source); }),
               "The normalised file cannot be written as AIFF file with 32 bits per sample, 2 channels at 44100 Hz");
    // Not even an empty long.aiff may exist afterwards.
    EXPECT_TRUE (filesIn (folder.get()).isEmpty());
}

// An integer file clips every sample above full scale, so a limit above 0 dBTP is refused for it before any work;
// a floating-point file holds such samples and keeps the limit.
TEST (NormaliserFailures, ALimitAboveFullScaleIsRefusedForIntegerFilesOnly)
{
    struct Case
    {
        int bits;
        bool refused;
    };
    // The loop runs 16 and 24 bits, which must be refused, and 32 bits, which must keep the limit.
    for (const auto c : { Case{ 16, true }, Case{ 24, true }, Case{ 32, false } })
    {
        SCOPED_TRACE (c.bits);
        TestFolder folder;
        const auto file = folder / "loud.wav";
        writeAudioFile (file, FileFormat::wav, 44100.0, c.bits, programme (2.0));
        EngineHarness engine (folder.get());
        MeterPreset preset;
        preset.Name = "Above full scale";
        // Target -6 LUFS with a tolerance of ±1 LU, and a true-peak limit of +3 dBTP, which is
        // above full scale.
        preset.TargetIntegratedLoudness = -6.0f;
        preset.UpperIntegratedLoudnessToleranceLimit = -5.0f;
        preset.LowerIntegratedLoudnessToleranceLimit = -7.0f;
        preset.MaxTruePeak = 3.0f;
        // The preset is saved into the harness's settings first, because usePreset selects it by
        // name.
        engine.settings.SaveNewPreset (preset, {});
        engine.usePreset (preset.Name);
        engine.load (file);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

        if (c.refused)
        {
            // The limit is printed with one decimal ("3.0"), and the bit depth comes from the
            // case.
            EXPECT_EQ (errorOf ([&] { engine.worker->normalise(); }),
                       "A true-peak limit of 3.0 dBTP lies above full scale, which a " + std::to_string (c.bits) +
                           "-bit file cannot hold without clipping: choose a limit of 0 dBTP or lower");
            EXPECT_FALSE (engine.worker->isWorking);
            EXPECT_EQ (engine.worker->outputFile, juce::File());
            EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());
        }
        else
        {
            // Whatever the normalising pass prints to standard output is captured and discarded.
            testing::internal::CaptureStdout();
            EXPECT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
            testing::internal::GetCapturedStdout();
        }
    }
}

TEST (NormaliserFailures, AFailedWriteIsReportedAsAFailureAndLeavesNoPartialFile)
{
    TestFolder folder;
    const auto file = folder / "programme.wav";
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, programme());
    EngineHarness engine (folder.get());
    engine.usePreset ("EBU R-128 v.3");
    engine.load (file);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    juce::String status;
    {
        // 256 × 1024 = 262144 bytes. The 8 s, 16-bit stereo output needs 8 × 44100 × 2 × 2 =
        // 1411200 bytes, so the write fails part-way through.
        ScopedFileSizeLimit diskFull (256 * 1024); // the output needs about 1.4 MB
        // The limit's scope ends right after this call, so the second attempt below writes without
        // a cap.
        status = engine.normalise();
    }

    // The failure comes back inside the status string, which isFailureStatus and getFailureReason
    // decode.
    EXPECT_TRUE (LoudnessMeterWorker::isFailureStatus (status)) << status;
    EXPECT_TRUE (
        LoudnessMeterWorker::getFailureReason (status).startsWith ("Writing the normalised file programme.wav failed"))
        << status;
    EXPECT_FALSE (engine.messages.contains (LoudnessMeterWorker::NORMALISED));
    EXPECT_EQ (engine.worker->outputFile, juce::File());
    EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());

    // Nothing of the failure is left over for the next pass.
    engine.messages.clear();
    // The same worker is asked again after the messages are cleared: it must succeed and report
    // NORMALISED exactly once.
    EXPECT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
    EXPECT_EQ (engine.messages, juce::StringArray (LoudnessMeterWorker::NORMALISED));
    EXPECT_TRUE (engine.worker->outputFile.existsAsFile());
}

TEST (NormaliserFailures, NothingInTheTemporaryFolderIsTouchedButTheEnginesOwnFolder)
{
    TestFolder systemTemporary;
    // An empty result is taken to mean TMPDIR was unset; the test restores or unsets it
    // accordingly at the end.
    const auto previousTmpdir = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    // Points TMPDIR at a test folder, so that anything made in the temporary folder lands where
    // the test can list it.
    setenv ("TMPDIR", systemTemporary.get().getFullPathName().toRawUTF8(), 1);
    (systemTemporary / "another program's file").replaceWithText ("keep");
    (systemTemporary / "another program's folder").createDirectory();
    // A recursive listing of the folder, taken after the two entries belonging to other programs
    // are added.
    const auto before = systemTemporary.get().findChildFiles (juce::File::findFilesAndDirectories, true);

    TestFolder work;
    const auto file = work / "programme.wav";
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, programme());
    {
        // The worker is built by hand, not through EngineHarness, so that its private folder is
        // made under the TMPDIR set above.
        LoudnessAnalyserPluginSettings settings (work / "Kolu.settings");
        PrivateTemporaryFolder temporary; // in $TMPDIR, as the program makes it
        std::unique_ptr<LoudnessMeter> analysisMeter, outputMeter;
        LoudnessMeterWorker worker (settings, analysisMeter, outputMeter, temporary.getFolder());
        worker.setFile (file);
        worker.analyse();
        // Analysis runs apart from this thread, so the message loop is pumped until the worker
        // reports it is done.
        runMessageLoopUntil ([&] { return !worker.isWorking; });
        runMessageLoopFor (100);
        testing::internal::CaptureStdout();
        worker.normalise();
        runMessageLoopUntil ([&] { return !worker.isWorking; });
        testing::internal::GetCapturedStdout();
        // The output must lie inside the worker's private folder.
        EXPECT_TRUE (worker.outputFile.isAChildOf (temporary.getFolder()));
    }

    // This check runs after the scope closes, when the worker and its private folder are gone. The
    // listing must equal the snapshot, so the private folder must have been removed with
    // everything in it.
    EXPECT_EQ (systemTemporary.get().findChildFiles (juce::File::findFilesAndDirectories, true), before);
    EXPECT_EQ ((systemTemporary / "another program's file").loadFileAsString(), "keep");
    if (previousTmpdir.isEmpty())
        unsetenv ("TMPDIR");
    else
        setenv ("TMPDIR", previousTmpdir.toRawUTF8(), 1);
}

TEST (NormaliserFailures, ATargetTheLimitDoesNotLetThroughFailsInsteadOfSearchingForever)
{
    TestFolder folder;
    const auto file = folder / "programme.wav";
    writeAudioFile (file, FileFormat::wav, 44100.0, 16, makeProgramme ({ 44100.0, 4.0, 2, -16.0, -0.5, 1.0 }));
    EngineHarness engine (folder.get());
    MeterPreset unreachable;
    unreachable.Name = "Louder than the limit allows";
    // A target of +10 LUFS, accepted between 9.5 and 10.5, under a limit of -1 dBTP.
    unreachable.TargetIntegratedLoudness = 10.0f;
    unreachable.UpperIntegratedLoudnessToleranceLimit = 10.5f;
    unreachable.LowerIntegratedLoudnessToleranceLimit = 9.5f;
    unreachable.MaxTruePeak = -1.0f;
    engine.settings.SaveNewPreset (unreachable, {});
    engine.usePreset (unreachable.Name);
    engine.load (file);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    testing::internal::CaptureStdout();
    const auto status = engine.normalise();
    testing::internal::GetCapturedStdout();

    // The limited result stops rising long before the cap on passes: the message says how loud the file can be.
    EXPECT_TRUE (LoudnessMeterWorker::getFailureReason (status).startsWith (
        "The target loudness of 10.0 cannot be reached within the true-peak limit of -1.0 dBTP: the loudest result "
        "is "))
        << status;
    // The loudest result reached must appear between the fixed start of the message and a closing
    // " LUFS".
    EXPECT_TRUE (LoudnessMeterWorker::getFailureReason (status).endsWith (" LUFS")) << status;
    // The search must stop by itself, before it reaches GainSearch::maxPasses.
    EXPECT_LT (engine.worker->passCount, GainSearch::maxPasses);
    EXPECT_FALSE (engine.messages.contains (LoudnessMeterWorker::NORMALISED));
    EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());
}

TEST (NormaliserFailures, ATargetAboveWhatLimitingCanGiveIsReportedWithTheLoudestResultAfterAFewPasses)
{
    // A square wave: limited at -1 dBTP it is about as loud (-0.3 LUFS) whatever the gain, so 0 LUFS is out of
    // reach, which two or three passes show.
    TestFolder folder;
    const auto file = folder / "square.wav";
    // 44100 × 6 = 264600 samples, or six seconds.
    std::vector<float> wave (static_cast<size_t> (44100 * 6));
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = (i % 88) < 44 ? 0.1f : -0.1f;
    writeAudioFile (file, FileFormat::wav, 44100.0, 24, { wave, wave });
    EngineHarness engine (folder.get());
    MeterPreset louderThanASquare;
    louderThanASquare.Name = "Louder than a limited square";
    louderThanASquare.TargetIntegratedLoudness = 0.0f;
    louderThanASquare.UpperIntegratedLoudnessToleranceLimit = 0.5f;
    louderThanASquare.LowerIntegratedLoudnessToleranceLimit = -0.5f;
    louderThanASquare.MaxTruePeak = -1.0f;
    engine.settings.SaveNewPreset (louderThanASquare, {});
    engine.usePreset (louderThanASquare.Name);
    engine.load (file);
    ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);

    testing::internal::CaptureStdout();
    const auto status = engine.normalise();
    const auto printed = testing::internal::GetCapturedStdout();

    const auto reason = LoudnessMeterWorker::getFailureReason (status);
    const juce::String expectedStart =
        "The target loudness of 0.0 cannot be reached within the true-peak limit of -1.0 dBTP: the loudest result is ";
    ASSERT_TRUE (reason.startsWith (expectedStart)) << status;
    // Takes the text between the fixed start and the next space; for example "-0.31 LUFS" gives
    // "-0.31".
    const auto loudest =
        reason.fromFirstOccurrenceOf (expectedStart, false, false).upToFirstOccurrenceOf (" ", false, false);
    // Any loudest result from -0.6 to 0.0 LUFS passes.
    EXPECT_NEAR (loudest.getFloatValue(), -0.3f, 0.3f) << reason;
    // If this fails, the printed per-pass lines are shown with it.
    EXPECT_LE (engine.worker->passCount, 3) << printed;
    EXPECT_FALSE (engine.messages.contains (LoudnessMeterWorker::NORMALISED));
    EXPECT_TRUE (filesIn (engine.outputFolder.getFolder()).isEmpty());
}
} // namespace failure_test
