/*
 * Runs one file through a LoudnessMeterWorker on the calling thread, with a settings store over
 * the batch's file and two meters that the worker is bound to. analyse sets the file and starts
 * the first pass, and normalise starts the second on that same file. Both block in runPass, which
 * reports progress and turns the last status of the pass into a return, Interrupted or
 * std::runtime_error.
 */
#include "FileJob.h"

namespace kolu::cli
{

FileJob::FileJob (const juce::File& settingsFile, const juce::File& outputFolder, int gainSearchThreads,
                  EngineLineListener engineLines)
    : settings (settingsFile),
      worker (std::make_unique<LoudnessMeterWorker> (settings, analysisMeter, outputMeter, outputFolder))
{
    worker->setGainSearchThreads (gainSearchThreads);
    worker->setEngineLineListener (std::move (engineLines));
}

FileJob::~FileJob()
{
    worker.reset(); // joins a running pass before the meters go
}

LoudnessReadings FileJob::analyse (const juce::File& input, const JobProgress& progress)
{
    worker->setFile (input);
    worker->analyse();
    runPass (LoudnessMeterWorker::ANALYSED, progress);
    return readLoudness (*analysisMeter);
}

void FileJob::normalise (const JobProgress& progress)
{
    worker->normalise();
    runPass (LoudnessMeterWorker::NORMALISED, progress);
}

void FileJob::runPass (const juce::String& successStatus, const JobProgress& progress)
{
    const auto statuses = worker->waitForPassEnd (
        [this, &progress] (float done)
        {
            // The phase is 0 for analysing and 2 for the gain search; any other value counts as
            // writing.
            const auto phase = worker->workPhase.load() == 0   ? JobPhase::analysing
                               : worker->workPhase.load() == 2 ? JobPhase::searchingGain
                                                               : JobPhase::writing;
            // The callback's result goes back to the worker, so false stops the pass.
            return progress (phase, done);
        });
    // A pass that reports no status at all is taken as stopped by the progress callback.
    if (statuses.isEmpty())
        throw Interrupted();

    // Only the last status decides: a failure gives the engine's reason, and any other unexpected
    // status is quoted.
    const auto& last = statuses[statuses.size() - 1];
    if (LoudnessMeterWorker::isFailureStatus (last))
        throw std::runtime_error (LoudnessMeterWorker::getFailureReason (last).toStdString());
    if (last != successStatus)
        throw std::runtime_error (("The pass ended with \"" + last + "\"").toStdString());
}

} // namespace kolu::cli
