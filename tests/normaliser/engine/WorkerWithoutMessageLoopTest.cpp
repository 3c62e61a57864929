// The worker driven by an owner without a message loop (the command line): the owner's own thread waits for each
// pass and receives the texts the timer would have sent, in the same order; a stop leaves nothing behind.
#include "EngineHarness.h"
#include "ProgrammeSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace worker_without_message_loop_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
/** Runs the body on a thread of its own, which never runs the message loop, and waits for it. */
void onOwnThread (const std::function<void()>& body)
{
    // Exceptions from the body are caught on the thread and rethrown here after join(); an
    // exception escaping a std::thread would end the process through std::terminate.
    std::exception_ptr failure;
    std::thread owner (
        [&]
        {
            try
            {
                body();
            }
            catch (...)
            {
                failure = std::current_exception();
            }
        });
    // Blocks the calling thread until the body finishes, so the body's references to the test's
    // locals stay valid.
    owner.join();
    if (failure)
        std::rethrow_exception (failure);
}

// What an owner without a message loop keeps alive around the worker. It holds the settings file
// in the test folder, the two meters handed to the worker's constructor (both start empty) and the
// temporary output folder, all built outside the owner thread.
struct Owner
{
    explicit Owner (const juce::File& folder) : settings (folder.getChildFile ("Kolu.settings")), output (folder) {}

    LoudnessAnalyserPluginSettings settings;
    std::unique_ptr<LoudnessMeter> analysisMeter;
    std::unique_ptr<LoudnessMeter> outputMeter;
    PrivateTemporaryFolder output;
};

// A progress callback that never asks the wait to stop.
const auto keepGoing = [] (float) { return true; };
} // namespace

TEST (WorkerWithoutMessageLoop, EachWaitReturnsThePassTextsInTheirOrder)
{
    TestFolder folder;
    const auto file = folder / "transients.wav";
    writeAudioFile (file, FileFormat::wav, 44100.0, 24, makeProgramme ({ 44100.0, 10.0, 2, -18.0, -0.5, 2.0 }));
    Owner owner (folder.get());
    // Chosen before the worker is created inside the thread.
    owner.settings.SaveAsLastPreset ("AES Streaming Recommendation");

    onOwnThread (
        [&]
        {
            // Built, used and destroyed on the owner thread, which never runs the message loop.
            LoudnessMeterWorker worker (owner.settings, owner.analysisMeter, owner.outputMeter,
                                        owner.output.getFolder());
            worker.setFile (file);
            worker.analyse();
            std::vector<float> progress;
            // waitForPassEnd blocks until the pass ends, passes each progress value to the
            // callback and returns the texts in order; an analysis yields only ANALYSED.
            EXPECT_EQ (worker.waitForPassEnd (
                           [&] (float done)
                           {
                               progress.push_back (done);
                               return true;
                           }),
                       juce::StringArray (LoudnessMeterWorker::ANALYSED));
            // Progress reported to the wait never goes down.
            EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

            testing::internal::CaptureStdout();
            worker.normalise();
            // A normalisation's texts arrive together, in the order search start, search end,
            // NORMALISED.
            const auto statuses = worker.waitForPassEnd (keepGoing);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ (statuses,
                       juce::StringArray (LoudnessMeterWorker::INTELLIGENCE_START,
                                          LoudnessMeterWorker::INTELLIGENCE_END, LoudnessMeterWorker::NORMALISED));
            EXPECT_GT (worker.passCount, 0);
            EXPECT_TRUE (worker.outputFile.existsAsFile());
        });
}

TEST (WorkerWithoutMessageLoop, AStopFromTheWaitLeavesNoFileAndTheWorkerUsable)
{
    TestFolder folder;
    const auto file = folder / "programme.wav";
    // Sixty seconds, so the first progress callback comes long before the pass could end.
    writeAudioFile (file, FileFormat::wav, 48000.0, 24, makeProgramme ({ 48000.0, 60.0, 2, -18.0, -100.0, 2.0 }));
    Owner owner (folder.get());

    onOwnThread (
        [&]
        {
            LoudnessMeterWorker worker (owner.settings, owner.analysisMeter, owner.outputMeter,
                                        owner.output.getFolder());
            worker.setFile (file);
            worker.analyse();
            ASSERT_EQ (worker.waitForPassEnd (keepGoing), juce::StringArray (LoudnessMeterWorker::ANALYSED));

            testing::internal::CaptureStdout();
            worker.normalise();
            // Returning false from the callback stops the pass: no texts, no output file, an empty
            // output folder and an idle worker.
            EXPECT_TRUE (worker.waitForPassEnd ([] (float) { return false; }).isEmpty());
            testing::internal::GetCapturedStdout();
            EXPECT_EQ (worker.outputFile, juce::File());
            EXPECT_FALSE (worker.isWorking);
            EXPECT_EQ (owner.output.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

            // The stop prepared a fresh analysis of the same file, as stopWorkAndReset() does.
            worker.analyse();
            // A fresh analysis of the same file runs to the end, so the stop left the worker
            // usable.
            EXPECT_EQ (worker.waitForPassEnd (keepGoing), juce::StringArray (LoudnessMeterWorker::ANALYSED));
        });
}

TEST (WorkerWithoutMessageLoop, AFailedPassEndsWithItsFailureText)
{
    TestFolder folder;
    const auto file = folder / "programme.wav";
    writeAudioFile (file, FileFormat::wav, 48000.0, 24, makeProgramme ({ 48000.0, 4.0, 2, -16.0, -0.5, 1.0 }));
    Owner owner (folder.get());
    // Targets 10 LUFS within ±0.5 LU under a -1 dBTP ceiling, and the test expects normalisation
    // to fail on it.
    MeterPreset unreachable;
    unreachable.Name = "Louder than the limit allows";
    unreachable.TargetIntegratedLoudness = 10.0f;
    unreachable.UpperIntegratedLoudnessToleranceLimit = 10.5f;
    unreachable.LowerIntegratedLoudnessToleranceLimit = 9.5f;
    unreachable.MaxTruePeak = -1.0f;
    // Saved and selected before the thread starts, so the worker created there finds it as the
    // last preset.
    owner.settings.SaveNewPreset (unreachable, {});
    owner.settings.SaveAsLastPreset (unreachable.Name);

    onOwnThread (
        [&]
        {
            LoudnessMeterWorker worker (owner.settings, owner.analysisMeter, owner.outputMeter,
                                        owner.output.getFolder());
            worker.setFile (file);
            worker.analyse();
            ASSERT_EQ (worker.waitForPassEnd (keepGoing), juce::StringArray (LoudnessMeterWorker::ANALYSED));
            testing::internal::CaptureStdout();
            worker.normalise();
            const auto statuses = worker.waitForPassEnd (keepGoing);
            testing::internal::GetCapturedStdout();
            ASSERT_FALSE (statuses.isEmpty());
            // The failure text comes last; if it does not, the joined texts are printed.
            EXPECT_TRUE (LoudnessMeterWorker::isFailureStatus (statuses[statuses.size() - 1]))
                << statuses.joinIntoString ("|");
            EXPECT_FALSE (statuses.contains (LoudnessMeterWorker::NORMALISED));
            // A failed pass records no output file.
            EXPECT_EQ (worker.outputFile, juce::File());
        });
}
} // namespace worker_without_message_loop_test
