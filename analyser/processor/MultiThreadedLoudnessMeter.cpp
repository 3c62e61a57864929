/*
 * Runs the loudness meter's queue consumers on three threads. Each worker loops while meterRunning
 * is set: unless paused, it does one cycle under its own cycle mutex, then sleeps up to cycleMs on
 * a condition variable shared by all three, which stopWorkers signals. The momentary and
 * short-term workers also refresh integrated loudness and loudness range once their counted cycles
 * reach resultsUpdateIntervalMs. drainNow and holdWorkersWhile take all three cycle mutexes to
 * shut the workers out. A worker's first exception is stored and rethrown from ProcessBlock on the
 * audio thread.
 */
#include "MultiThreadedLoudnessMeter.h"

#include <algorithm>
#include <stdexcept>

namespace kolu
{

namespace
{
// Passed to LoudnessMeter as history block length, history sector length and queue capacity, all
// in seconds.
constexpr int historyBlockSeconds = 300;
constexpr int historySectorSeconds = 30;
constexpr int queueSeconds = 60;

// The plug-in carries no speech detector: a dialogue-gated preset is refused before anything is built.
MeterPreset withoutDialogueGating (MeterPreset preset)
{
    // Runs inside the base-class initializer list, so a dialogue-gated preset throws before the
    // base is built or any worker starts.
    if (preset.UseDialogueGating)
        throw std::runtime_error ("Loaded preset requires dialogue gating but Dialogue Intelligence is disabled");
    return preset;
}

template <typename Add>
void drain (HistoryValueQueue& queue, Add&& add)
{
    HistoryValue historyValue;
    // Pops until the queue reports empty, so values pushed during the drain may be taken in the
    // same call.
    while (queue.pop (historyValue))
        add (historyValue);
}

void drainIntoRing (HistoryValueQueue& queue, boost::circular_buffer<float>& ring, std::mutex& mutex)
{
    HistoryValue historyValue;
    while (queue.pop (historyValue))
    {
        // The ring lock is taken for each value, so a reader of the display ring waits for at most
        // one push, not a whole drain.
        std::lock_guard lock (mutex);
        ring.push_back (historyValue.value);
    }
}
} // namespace

MultiThreadedLoudnessMeter::MultiThreadedLoudnessMeter (LimiterConfiguration limiting, float rate, int blockSize,
                                                        ChannelConfiguration layout, MeterPreset presetToUse,
                                                        WarningSettings warnings, unsigned short displayUpdateRateMs,
                                                        unsigned long long startPosition, int shortTermCount,
                                                        int rmsWindowLengthMs)
    : LoudnessMeter (limiting, rate, blockSize, std::move (layout), withoutDialogueGating (std::move (presetToUse)),
                     warnings, displayUpdateRateMs, startPosition, shortTermCount, rmsWindowLengthMs,
                     historyBlockSeconds, historySectorSeconds, queueSeconds)
{
    try
    {
        // Workers start only in the body, after the base is fully built, because each lambda calls
        // into this object.
        momentaryWorker = std::async (std::launch::async, [this] { runMomentaryLoudnessProcessing(); });
        shortTermWorker = std::async (std::launch::async, [this] { runShortTermLoudnessProcessing(); });
        truePeakGainReductionAndRmsWorker =
            std::async (std::launch::async, [this] { runTruePeakGainReductionAndRmsProcessing(); });
    }
    catch (...)
    {
        // The futures already made wait for their workers when destroyed: stop them first.
        stopWorkers();
        throw;
    }
}

MultiThreadedLoudnessMeter::~MultiThreadedLoudnessMeter() { stopWorkers(); }

void MultiThreadedLoudnessMeter::stopWorkers() noexcept
{
    {
        // The flag is cleared under wakeMutex. A worker between checking the predicate and going
        // to sleep therefore cannot miss the notify and sleep a full cycle.
        std::lock_guard lock (wakeMutex);
        meterRunning.store (false);
    }
    wake.notify_all();
    // Futures that were never launched are invalid and are skipped. wait returns once each
    // worker's loop has ended; runWorker catches every exception.
    for (auto* worker : { &momentaryWorker, &shortTermWorker, &truePeakGainReductionAndRmsWorker })
        if (worker->valid())
            worker->wait();
}

int MultiThreadedLoudnessMeter::ProcessBlock (int numSamples, float** channels)
{
    // Once a worker has failed, every later block throws the stored exception instead of
    // measuring.
    if (hasWorkerError())
        std::rethrow_exception (workerException);

    const auto latency = getLatencyInSamples();
    const auto warmUp = latencyWarmUpSamples.load (std::memory_order_relaxed);
    // Counts processed samples up to the latency and no further. For example, with latency 1000
    // and blocks of 512, the count goes 512, then 1000, then stays.
    if (warmUp < latency)
        latencyWarmUpSamples.store (std::min (latency, warmUp + numSamples), std::memory_order_relaxed);

    return MeteringCore::ProcessBlock (numSamples, channels);
}

void MultiThreadedLoudnessMeter::recordWorkerError (std::exception_ptr error) noexcept
{
    // Only the first error is kept. The static errorMutex in runWorker, shared by all meters,
    // makes this check and the store one step across workers.
    if (workerError.exceptionOccurred.load())
        return;
    workerException = error;
    workerError.report (error);
}

template <typename Cycle>
void MultiThreadedLoudnessMeter::runWorker (std::mutex& cycleMutex, Cycle&& cycle)
{
    try
    {
        while (meterRunning.load())
        {
            {
                // The cycle mutex is released before sleeping, so holdWorkersWhile and drainNow
                // wait only for the work of one cycle, never for the sleep. A paused cycle neither
                // drains nor counts toward the update interval.
                std::lock_guard lock (cycleMutex);
                if (!meterPaused.load())
                    cycle();
            }
            std::unique_lock lock (wakeMutex);
            // Sleeps up to cycleMs. The predicate ends the wait early only when meterRunning is
            // cleared, and a spurious wakeup goes back to waiting.
            wake.wait_for (lock, std::chrono::milliseconds (cycleMs), [this] { return !meterRunning.load(); });
        }
    }
    catch (...)
    {
        // The first error of this meter is kept; the worker ends, the others go on.
        static std::mutex errorMutex;
        std::lock_guard lock (errorMutex);
        recordWorkerError (std::current_exception());
    }
}

void MultiThreadedLoudnessMeter::drainMomentary()
{
    drain (momentaryQueue, [this] (HistoryValue v) { addMomemtaryLoudnessHistoryValue (v); });
    // The block powers travel with the momentary values; their history grows here, off the audio thread.
    drainAccumulatedPowerHistory();
}

void MultiThreadedLoudnessMeter::drainShortTerm()
{
    drain (shortTermQueue, [this] (HistoryValue v) { addShortTermLoudnessHistoryValue (v); });
}

void MultiThreadedLoudnessMeter::drainTruePeakGainReductionAndRms()
{
    drain (rmsQueue, [this] (HistoryValue v) { addRmsHistoryValue (v); });
    drain (truePeakQueue, [this] (HistoryValue v) { addTruePeakHistoryValue (v); });
    drain (gainReductionQueue, [this] (HistoryValue v) { addGainReductionHistoryValue (v); });
    // Per-channel results go into the display rings, each written under the mutex shared by all
    // channels of its kind.
    for (std::size_t channel = 0; channel < static_cast<std::size_t> (numChannels); ++channel)
    {
        drainIntoRing (*channelTruePeakQueues[channel], channelTruePeakDisplay[channel], channelTruePeakMutex);
        drainIntoRing (*channelRmsQueues[channel], channelRmsDisplay[channel], channelRmsMutex);
        drainIntoRing (*channelGainReductionQueues[channel], channelGainReductionDisplay[channel],
                       channelGainReductionMutex);
    }
}

void MultiThreadedLoudnessMeter::runMomentaryLoudnessProcessing()
{
    runWorker (momentaryCycle,
               [this]
               {
                   drainMomentary();
                   // The check runs before the increment. With an interval of 100 ms, the first
                   // update comes on the 6th cycle (counter 0, 20, …, 100), then on every 5th; the
                   // counter only matches exactly when the interval is a multiple of cycleMs.
                   if (momentaryMsSinceUpdate == resultsUpdateIntervalMs)
                   {
                       updateIntegratedLoudness();
                       momentaryMsSinceUpdate = 0;
                   }
                   momentaryMsSinceUpdate += cycleMs;
               });
}

void MultiThreadedLoudnessMeter::runShortTermLoudnessProcessing()
{
    runWorker (shortTermCycle,
               [this]
               {
                   drainShortTerm();
                   if (shortTermMsSinceUpdate == resultsUpdateIntervalMs)
                   {
                       updateLoudnessRange();
                       shortTermMsSinceUpdate = 0;
                   }
                   shortTermMsSinceUpdate += cycleMs;
               });
}

void MultiThreadedLoudnessMeter::runTruePeakGainReductionAndRmsProcessing()
{
    runWorker (truePeakCycle, [this] { drainTruePeakGainReductionAndRms(); });
}

void MultiThreadedLoudnessMeter::drainNow()
{
    // Holding all three cycle mutexes means no worker is mid-cycle while this thread consumes the
    // queues. Both results are then recomputed at once instead of waiting for the interval.
    std::scoped_lock lock (momentaryCycle, shortTermCycle, truePeakCycle);
    drainMomentary();
    drainShortTerm();
    drainTruePeakGainReductionAndRms();
    updateIntegratedLoudness();
    updateLoudnessRange();
}

void MultiThreadedLoudnessMeter::stopAndDrain()
{
    // Workers are stopped first so that none can run another cycle after the final drain;
    // stopWorkers returns only once each has finished.
    stopWorkers();
    drainNow();
}

} // namespace kolu
