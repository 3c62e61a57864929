#pragma once

#include "LoudnessMeterWorker.h"
#include "LoudnessReadings.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace kolu::cli
{

/** Thrown when the run was interrupted while a pass was running; the pass has been stopped and its partly
    written file deleted. */
class Interrupted : public std::runtime_error
{
public:
    Interrupted() : std::runtime_error ("Interrupted") {}
};

/** The phases of one file, for progress displays. */
enum class JobPhase
{
    waiting,
    analysing,
    searchingGain,
    writing,
};

/** Called about 25 times a second while a pass runs; returning false stops the pass (Interrupted). */
using JobProgress = std::function<bool (JobPhase phase, float progress)>;

/** One file through the program's engine, on the calling thread instead of the program's message loop: a worker
    with its own meters and its own settings store over the batch's settings file, exactly as the program holds
    them. Errors of the file are std::runtime_error with the engine's texts. */
class FileJob
{
public:
    /** `outputFolder` receives normalised files (under names the engine picks). The gain search runs
        `gainSearchThreads` trial meters side by side (the file's share of the batch's threads); the engine's own
        lines go to `engineLines`, or nowhere when it is empty. [job thread] */
    FileJob (const juce::File& settingsFile, const juce::File& outputFolder, int gainSearchThreads,
             EngineLineListener engineLines);
    ~FileJob();

    /** Loads and analyses the file with the settings' last preset. [job thread] */
    LoudnessReadings analyse (const juce::File& input, const JobProgress& progress);

    /** After analyse(): brings the file to the preset with the program's gain search and limiter and writes it.
        [job thread] */
    void normalise (const JobProgress& progress);

    /** After normalise(): the written file, the gain applied, the search's passes and the output's readings. */
    const juce::File& getNormalisedFile() const noexcept { return worker->outputFile; }
    float getGainDb() const noexcept { return worker->currentGainDb; }
    int getPassCount() const noexcept { return worker->passCount; }
    LoudnessReadings readOutput() { return readLoudness (*outputMeter); }

    /** The meter of the analysis, for callers that compare it with others. */
    LoudnessMeter& getAnalysisMeter() { return *analysisMeter; }

private:
    void runPass (const juce::String& successStatus, const JobProgress& progress);

    LoudnessAnalyserPluginSettings settings;
    std::unique_ptr<LoudnessMeter> analysisMeter;
    std::unique_ptr<LoudnessMeter> outputMeter;
    std::unique_ptr<LoudnessMeterWorker> worker;
};

} // namespace kolu::cli
