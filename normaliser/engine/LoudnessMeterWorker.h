#pragma once

#include "PassRequests.h"
#include "meter/LoudnessMeter.h"
#include "presets/ChannelConfiguration.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kolu
{

class NormalisedFileWriter;

/** The normaliser's engine: holds the chosen file and runs its two long passes, one at a time, on a worker
    thread. The analysis pass measures the whole file with a fresh analysis meter; the normalisation pass brings
    it to the current preset's target, with an iterative gain search and true-peak limiting where plain gain
    would break the preset's true-peak limit, and writes the result into the owner's private folder.

    Everything but the pass bodies runs on the message thread. Progress goes to the update listeners 25 times a
    second while a pass runs; the passes' status texts (ANALYSED, INTELLIGENCE_START, INTELLIGENCE_END,
    NORMALISED, or FAILED followed by the reason) reach the action listeners on the message thread, forwarded
    by the worker's timer. A text of a pass that has been stopped or replaced is never delivered, not even one
    already queued on the message thread when the stop came; nor is anything once the worker is gone.

    The owner keeps the meters and the settings store; it must not replace or read-modify the meters while a
    pass runs. */
class LoudnessMeterWorker : public juce::ActionBroadcaster, private juce::Timer
{
public:
    /** Starts nothing. `outputFolder` is where normalised files are written (a PrivateTemporaryFolder of the
        program). [message thread] */
    LoudnessMeterWorker (LoudnessAnalyserPluginSettings& settings, std::unique_ptr<LoudnessMeter>& analysisMeter,
                         std::unique_ptr<LoudnessMeter>& outputMeter, const juce::File& outputFolder);

    /** Stops a running pass at its next block and waits for its thread. [message thread] */
    ~LoudnessMeterWorker() override;

    /** Stops any pass and loads the file. std::runtime_error "<name> is not a readable audio file" when no
        format reads it; the worker then holds no file to analyse and stays usable. [message thread] */
    void setFile (const juce::File& file);

    /** Measures with this layout from the next analysis on, whatever the file declares or the settings hold;
        nullopt returns to the automatic choice. Not while a pass runs (std::logic_error); a layout with another
        channel count than the file's is refused (std::runtime_error). Resets the analysis. [message thread] */
    void setChannelLayout (std::optional<ChannelConfigurationType> layout);

    /** The layout of the current analysis meter. [message thread] */
    ChannelConfigurationType getChannelLayout() const noexcept { return analysisLayout; }

    /** Adds a progress listener; listeners are called in the order added. [message thread] */
    void setUpdateListener (std::function<void (float)> listener);

    /** Where the engine's own lines go (see EngineLineListener); without one they are dropped. Not while a pass
        runs. [message thread] */
    void setEngineLineListener (EngineLineListener listener) { engineLineListener = std::move (listener); }

    /** How many trial meters the gain search runs side by side: 0 one per processor (a program normalising one
        file), else that many (a batch's share of its threads). Not while a pass runs. [message thread] */
    void setGainSearchThreads (int numThreads) noexcept { gainSearchThreads = std::max (0, numThreads); }

    /** Starts the analysis pass with a fresh analysis meter. Does nothing without a file; throws the errors of
        the preset, layout and meter set-up before anything starts. [message thread] */
    void analyse();

    /** Starts the normalisation pass after a completed analysis. std::runtime_error, before anything starts,
        for a silent file (no measurable integrated loudness), when no analysis has completed, or when the
        output file cannot be created in the source's format. [message thread] */
    void normalise();

    /** "Use Values": ends the gain search with the gain under trial; the file is then written with it.
        [any thread] */
    void requestUseValues() noexcept { requests.requestUseValues(); }

    /** Stops any pass without a status, waits for its thread, deletes a partly written output file and prepares
        a fresh analysis of the same file. [message thread] */
    void stopWorkAndReset();

    /** For owners without a message loop, such as the command line: waits on the calling thread until the
        running pass ends, calling `keepGoing` with the progress about 25 times a second; when it returns false,
        the pass is stopped as by stopWorkAndReset() and its partly written file deleted. Returns the pass's
        status texts in the order the timer would send them, its final text last; none for a stopped pass.
        Neither the timer nor the action listeners take part. [the owner's thread] */
    juce::StringArray waitForPassEnd (const std::function<bool (float progress)>& keepGoing);

    /** Status listeners. These hide the broadcaster's own so that the worker knows its listeners: a stop takes
        them off the broadcaster until the texts already queued have been dropped. [message thread] */
    void addActionListener (juce::ActionListener* listener);
    void removeActionListener (juce::ActionListener* listener);
    void removeAllActionListeners();

    /** True once analyse() has started a pass for the current file, until stopWorkAndReset(). [message thread] */
    bool hasStarted() const noexcept { return started; }

    static const juce::String ANALYSED;
    static const juce::String INTELLIGENCE_START;
    static const juce::String INTELLIGENCE_END;
    static const juce::String NORMALISED;
    static const juce::String FAILED; // followed by the reason

    static bool isFailureStatus (const juce::String& status) { return status.startsWith (FAILED); }
    static juce::String getFailureReason (const juce::String& status) { return status.substring (FAILED.length()); }

    // Read by the message thread for display while a pass runs.
    std::atomic<bool> isWorking{ false };
    std::atomic<int> workPhase{ 0 };          // 0 analysing, 1 writing, 2 searching the gain
    std::atomic<float> workProgress{ 0.0f };  // of the running phase, 0 to 1
    std::atomic<int> passCount{ 0 };          // gain-search passes of the current normalisation
    std::atomic<float> currentGainDb{ 0.0f }; // the gain the normalisation applies
    std::atomic<float> resultLoudness{ std::numeric_limits<float>::infinity() }; // expected with the gain last tried
    // Times the normalised file was written in the current normalisation: more than one where the written file
    // missed the target and the search went on from what it measured.
    std::atomic<int> writingPassCount{ 0 };

    juce::File inputFile;  // [message thread]
    juce::File outputFile; // the normalised file; set by normalise(), cleared when it fails or stops [message thread]

private:
    using PassBody = void (LoudnessMeterWorker::*)();

    void timerCallback() override;
    void setupForAnalysis();
    void stopPass();
    void startPass (PassBody body);
    void runPass (PassBody body);
    void analysisPass();
    void normalisationPass();
    bool writeNormalisedFile (NormalisedFileWriter& fileWriter, const WarningAreas* limitingAreas);
    std::unique_ptr<NormalisedFileWriter> startWritingAgain (std::unique_ptr<NormalisedFileWriter> old);
    void postStatus (const juce::String& status);
    void setFinalStatus (const juce::String& status);
    void forwardPendingStatuses();
    void dropQueuedStatuses();

    LoudnessAnalyserPluginSettings& settings;
    std::unique_ptr<LoudnessMeter>& analysisMeter;
    std::unique_ptr<LoudnessMeter>& outputMeter;
    const juce::File outputFolder;

    juce::AudioFormatManager readerFormats;
    juce::AudioFormatManager writerFormats;
    std::unique_ptr<juce::AudioFormatReader> reader;

    std::optional<ChannelConfigurationType> ownerLayout;
    ChannelConfigurationType analysisLayout = Stereo;
    std::vector<std::function<void (float)>> updateListeners;
    EngineLineListener engineLineListener;
    int gainSearchThreads = 0;

    PassRequests requests;
    std::unique_ptr<std::thread> workerThread;
    std::mutex passEndMutex; // with passEnded, wakes waitForPassEnd() as soon as a pass ends
    std::condition_variable passEnded;
    bool started = false;
    std::atomic<bool> analysisComplete{ false };

    // Handed to the normalisation pass by normalise().
    std::unique_ptr<NormalisedFileWriter> writer;
    bool needsTruePeakLimiting = false;

    // Status texts of the running pass, waiting for the timer; the pass's final text goes last.
    std::mutex statusMutex;
    juce::StringArray pendingStatuses;
    juce::String finalStatus;

    // The status listeners, and whether they are off the broadcaster while stale texts drain from the queue.
    juce::Array<juce::ActionListener*> statusListeners;
    bool listenersSuspended = false;
    std::shared_ptr<int> lifetimeToken = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeterWorker)
};

} // namespace kolu
