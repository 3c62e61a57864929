/*
 * Runs one long pass at a time over the loaded file on a thread of its own, while the message
 * thread starts, stops and reports it. analyse() builds a fresh meter and starts the pass body
 * through startPass(), and runPass() turns its outcome into status texts kept under statusMutex.
 * The timer forwards progress and those texts, and once the pass ends it joins the thread before
 * sending the final text; waitForPassEnd() does this work for owners without a message loop.
 * stopPass() joins the thread and discards every text of the stopped pass, including any the
 * broadcaster has already queued.
 */
#include "LoudnessMeterWorker.h"

#include "ChannelLayoutChoice.h"
#include "DeclaredChannelLayout.h"
#include "InputAudioFile.h"
#include "NormalisedFileWriter.h"
#include "PassBlockPipeline.h"
#include "PassChannelHelpers.h"
#include "PlatformSpeechDetector.h"
#include "meter/SingleThreadedLoudnessMeter.h"

#include <chrono>
#include <stdexcept>

namespace kolu
{

namespace
{
// At 25 updates a second, the timer fires and waitForPassEnd() wakes every 40 ms.
constexpr int progressUpdatesPerSecond = 25;
} // namespace

const juce::String LoudnessMeterWorker::ANALYSED ("Analysed");
const juce::String LoudnessMeterWorker::INTELLIGENCE_START ("IntelligenceStart");
const juce::String LoudnessMeterWorker::INTELLIGENCE_END ("IntelligenceEnd");
const juce::String LoudnessMeterWorker::NORMALISED ("Normalised");
// Ends in a separator so that a reason can be appended and isFailureStatus() can test for the
// prefix.
const juce::String LoudnessMeterWorker::FAILED ("Failed: ");

LoudnessMeterWorker::LoudnessMeterWorker (LoudnessAnalyserPluginSettings& settingsToUse,
                                          std::unique_ptr<LoudnessMeter>& analysisMeterSlot,
                                          std::unique_ptr<LoudnessMeter>& outputMeterSlot,
                                          const juce::File& folderForOutput)
    : settings (settingsToUse), analysisMeter (analysisMeterSlot), outputMeter (outputMeterSlot),
      outputFolder (folderForOutput)
{
    // WAV becomes the writers' default format; AIFF is only registered.
    writerFormats.registerFormat (new juce::WavAudioFormat(), true);
    writerFormats.registerFormat (new juce::AiffAudioFormat(), false);
    readerFormats.registerBasicFormats();
}

LoudnessMeterWorker::~LoudnessMeterWorker() { stopPass(); }

void LoudnessMeterWorker::setFile (const juce::File& file)
{
    // The running pass is stopped before the reader it reads from is replaced.
    stopPass();
    started = false;
    analysisComplete = false;
    outputFile = juce::File();
    inputFile = file;
    ownerLayout.reset(); // a layout chosen for the previous file says nothing about this one
    // Dropped before opening, so that when opening throws the worker holds no reader and analyse()
    // reports the file as unreadable.
    reader.reset();

    reader = openAudioFileReader (file, readerFormats);
}

void LoudnessMeterWorker::setChannelLayout (std::optional<ChannelConfigurationType> layout)
{
    if (isWorking)
        throw std::logic_error ("The channel layout cannot change while a pass runs");
    // Called only to check the layout against the file's channel count: it throws before
    // ownerLayout changes, and its result is not used.
    if (layout.has_value() && reader != nullptr)
        chooseChannelLayout (static_cast<int> (reader->numChannels), layout, std::nullopt, settings);
    ownerLayout = layout;
    // With a file loaded, this rebuilds the analysis meter with the new layout.
    stopWorkAndReset();
}

void LoudnessMeterWorker::setUpdateListener (std::function<void (float)> listener)
{
    updateListeners.push_back (std::move (listener));
}

void LoudnessMeterWorker::setupForAnalysis()
{
    // Clears the requests of an earlier pass, so that its stop does not carry over into the next
    // one.
    requests.reset();
    workPhase = 0;
    analysisComplete = false;

    const auto preset = settings.GetMeterPreset (settings.GetLastPresetName());
    const auto numChannels = static_cast<int> (reader->numChannels);
    const auto layout = chooseChannelLayout (numChannels, ownerLayout, getDeclaredChannelLayout (*reader), settings);

    // The analysis meter measures the file as it is: no limiter.
    const LimiterConfiguration noLimiter{ false, false, 10.0f, 5.0f, -2.0f };
    // Replaces the meter in the owner's slot. Blocks reach it at most passBlockSize samples long,
    // the size readNextPassBlock delivers.
    analysisMeter = std::make_unique<SingleThreadedLoudnessMeter> (
        noLimiter, static_cast<float> (reader->sampleRate), passBlockSize, ChannelConfiguration (layout), preset.preset,
        preset.warnings, settings.GetRMSWindowLength(), speechDetectorCalls());
    analysisLayout = layout;
}

void LoudnessMeterWorker::analyse()
{
    // Without a chosen file there is nothing to do, and no error is raised.
    if (inputFile.getFileName().isEmpty())
        return;
    if (reader == nullptr)
        throw std::runtime_error ((inputFile.getFileName() + " is not a readable audio file").toStdString());
    if (isWorking)
        throw std::logic_error ("A pass is running already");

    // Set-up comes first: if it throws, nothing has started and started keeps its value.
    setupForAnalysis();
    started = true;
    workProgress = 0.0f;
    startPass (&LoudnessMeterWorker::analysisPass);
}

void LoudnessMeterWorker::analysisPass()
{
    auto& meter = *analysisMeter;
    auto& source = *reader;
    const auto length = source.lengthInSamples;
    // Silence as long as the meter's tail follows the file, so that the meter's delays are emptied
    // into the measurement.
    auto tail = static_cast<juce::int64> (meter.getTailLengthInSamples());
    juce::int64 position = 0;

    // Reading and oversampling run ahead on a thread of their own; the meter takes the blocks in file order here.
    PassBlockPipeline pipeline (static_cast<int> (source.numChannels), passBlockSize);
    const PassChannelHelpers channelHelpers (meter, static_cast<int> (source.numChannels));
    // One upsampled slot for each pipeline block, addressed by block.index.
    std::vector<MeteringCore::UpsampledBlock> upsampled;
    upsampled.reserve (static_cast<std::size_t> (pipeline.getNumBlocks()));
    for (int i = 0; i < pipeline.getNumBlocks(); ++i)
        upsampled.emplace_back (meter);
    const auto read = [&] (PassBlock& block)
    {
        block.start = position;
        block.numSamples = readNextPassBlock (source, block.audio, position, tail);
        // Zero samples means the file and the tail are both used up, which ends reading.
        if (block.numSamples == 0)
            return false;
        meter.upsampleAhead (block.numSamples, block.channels.data(), upsampled[(std::size_t) block.index]);
        return true;
    };
    const auto measure = [&] (PassBlock& block)
    {
        // Checked once per block: a stop ends the pass here, and analysisPass returns without a
        // status.
        if (requests.isStopRequested())
            return false;

        // Progress is taken at the block's start, so tail blocks, which start at or past the
        // length, show 1.
        workProgress = passProgress (block.start, length);
        meter.ProcessUpsampledBlock (block.numSamples, block.channels.data(), upsampled[(std::size_t) block.index]);
        meter.updateIntegratedLoudness();
        meter.updateLoudnessRange();
        return true;
    };
    if (!pipeline.run (read, measure, [] (const PassBlock&) {}))
        return;

    meter.updateIntegratedLoudness();
    meter.updateLoudnessRange();
    workProgress = 1.0f;
    // Set before the final text is stored, so that whoever receives ANALYSED finds the analysis
    // complete.
    analysisComplete = true;
    setFinalStatus (ANALYSED);
}

void LoudnessMeterWorker::startPass (PassBody body)
{
    {
        std::lock_guard lock (statusMutex);
        // Leftover texts of an earlier pass are dropped before the new pass can post any.
        pendingStatuses.clear();
        finalStatus.clear();
    }
    // isWorking is set before the thread exists, so the first timer tick cannot take the pass for
    // ended.
    isWorking = true;
    startTimerHz (progressUpdatesPerSecond);
    try
    {
        workerThread = std::make_unique<std::thread> ([this, body] { runPass (body); });
    }
    catch (...)
    {
        // If the thread cannot be created, the worker goes back to idle and the error goes to the
        // caller.
        isWorking = false;
        stopTimer();
        throw;
    }
}

void LoudnessMeterWorker::runPass (PassBody body)
{
    // Whatever ends the pass, the worker is left idle, and a failure is reported as such, never as success.
    try
    {
        (this->*body)();
    }
    catch (const std::exception& e)
    {
        // For example, a runtime_error with the text x becomes "Failed: x", replacing any final
        // text the body had already set.
        setFinalStatus (FAILED + e.what());
    }
    catch (...)
    {
        setFinalStatus (FAILED + "Unknown failure");
    }
    {
        // isWorking is cleared under passEndMutex, so waitForPassEnd(), which tests it under the
        // same lock, cannot miss this notification.
        std::lock_guard lock (passEndMutex);
        isWorking = false;
    }
    passEnded.notify_all();
}

void LoudnessMeterWorker::postStatus (const juce::String& status)
{
    std::lock_guard lock (statusMutex);
    pendingStatuses.add (status);
}

void LoudnessMeterWorker::setFinalStatus (const juce::String& status)
{
    std::lock_guard lock (statusMutex);
    finalStatus = status;
}

void LoudnessMeterWorker::forwardPendingStatuses()
{
    juce::StringArray statuses;
    {
        std::lock_guard lock (statusMutex);
        // The lock is held only for the swap; the texts are sent outside it.
        statuses.swapWith (pendingStatuses);
    }
    for (const auto& status : statuses)
        sendActionMessage (status);
}

void LoudnessMeterWorker::addActionListener (juce::ActionListener* listener)
{
    // The worker keeps its own list of the listeners so that dropQueuedStatuses() can put them
    // back.
    statusListeners.addIfNotAlreadyThere (listener);
    juce::ActionBroadcaster::addActionListener (listener);
}

void LoudnessMeterWorker::removeActionListener (juce::ActionListener* listener)
{
    statusListeners.removeFirstMatchingValue (listener);
    juce::ActionBroadcaster::removeActionListener (listener);
}

void LoudnessMeterWorker::removeAllActionListeners()
{
    statusListeners.clear();
    juce::ActionBroadcaster::removeAllActionListeners();
}

void LoudnessMeterWorker::dropQueuedStatuses()
{
    // The broadcaster delivers a queued text only to a listener it still holds. Taking the listeners off drops
    // every text of the stopped pass that is still on its way; they come back behind those texts in the queue.
    juce::ActionBroadcaster::removeAllActionListeners();
    listenersSuspended = true;
    // The weak_ptr expires with the worker, so a callback that runs after the worker is destroyed
    // does nothing.
    juce::MessageManager::callAsync (
        [this, alive = std::weak_ptr<int> (lifetimeToken)]
        {
            if (alive.expired())
                return;
            for (auto* listener : statusListeners)
                juce::ActionBroadcaster::addActionListener (listener);
            listenersSuspended = false;
        });
}

void LoudnessMeterWorker::timerCallback()
{
    // Texts wait while stale ones drain, so that a new pass never loses one to the suspended listeners.
    if (!listenersSuspended)
        forwardPendingStatuses();
    // While a pass runs or stale texts drain, only progress goes out, and the timer keeps running.
    if (isWorking || listenersSuspended)
    {
        const float progress = workProgress;
        for (auto& listener : updateListeners)
            listener (progress);
        return;
    }

    // The pass has ended: its thread is joined before its final text goes out.
    stopTimer();
    if (workerThread != nullptr && workerThread->joinable())
        workerThread->join();
    workerThread.reset();
    // The writer is released once the thread that used it has been joined.
    writer.reset();
    forwardPendingStatuses();

    juce::String status;
    {
        std::lock_guard lock (statusMutex);
        std::swap (status, finalStatus);
    }
    // A failed pass leaves no output file named; an empty final text, as after a stop, sends
    // nothing.
    if (isFailureStatus (status))
        outputFile = juce::File();
    if (status.isNotEmpty())
        sendActionMessage (status);
}

juce::StringArray LoudnessMeterWorker::waitForPassEnd (const std::function<bool (float)>& keepGoing)
{
    stopTimer(); // the caller polls in the timer's place
    const auto interval = std::chrono::milliseconds (1000 / progressUpdatesPerSecond);
    // The caller is asked first, so that a stop already requested ends the pass at its first block.
    while (isWorking)
    {
        if (!keepGoing (workProgress))
        {
            stopWorkAndReset();
            return {};
        }
        std::unique_lock lock (passEndMutex);
        // Wakes when the pass ends, or after 40 ms, to ask the caller again.
        passEnded.wait_for (lock, interval, [this] { return !isWorking; });
    }

    if (workerThread != nullptr && workerThread->joinable())
        workerThread->join();
    workerThread.reset();
    writer.reset();

    juce::StringArray statuses;
    {
        std::lock_guard lock (statusMutex);
        statuses.swapWith (pendingStatuses);
        if (finalStatus.isNotEmpty())
            statuses.add (finalStatus);
        finalStatus.clear();
    }
    // No text at all, or a failure as the last text, leaves no output file named.
    if (statuses.isEmpty() || isFailureStatus (statuses[statuses.size() - 1]))
        outputFile = juce::File();
    return statuses;
}

void LoudnessMeterWorker::stopPass()
{
    // The timer stops first so that it cannot join the thread or forward texts while the pass is
    // being stopped.
    stopTimer();
    requests.requestStop();
    if (workerThread != nullptr && workerThread->joinable())
        workerThread->join();
    workerThread.reset();
    isWorking = false;

    // Nothing of a stopped pass reaches the listeners, and its unfinished output file goes.
    {
        std::lock_guard lock (statusMutex);
        pendingStatuses.clear();
        finalStatus.clear();
    }
    dropQueuedStatuses();
    writer.reset();
}

void LoudnessMeterWorker::stopWorkAndReset()
{
    stopPass();
    started = false;
    outputFile = juce::File();
    // Only with a file loaded: this rebuilds the analysis meter and clears the requests, ready for
    // analyse().
    if (reader != nullptr)
        setupForAnalysis();
}

} // namespace kolu
