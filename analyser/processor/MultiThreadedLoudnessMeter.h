#pragma once

#include "PassThroughDelay.h"

#include "aax/ExceptionStatus.h"
#include "meter/LoudnessMeter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>

namespace kolu
{

/** The analyser plug-in's loudness meter. The audio thread only runs the measuring core, which
    queues its results; three worker threads drain the queues into the histories, distributions,
    span lists and rings every 20 ms (momentary; short-term; true peak, gain reduction and RMS)
    and recompute integrated loudness and loudness range every 500 ms of unpaused cycles.

    A worker's error is kept in this meter only: the meter stops measuring (its worker ends) and
    `ProcessBlock` rethrows it; `hasWorkerError` lets the audio side see it without throwing. A
    meter built later starts clean.

    The momentary worker also writes the block-power history (which allocates as it grows), so
    that metering never allocates on the audio thread. */
class MultiThreadedLoudnessMeter : public LoudnessMeter
{
public:
    /** Builds the meter (history blocks of 300 s in 30 s sectors, queues for 60 s) and starts the
        three workers. A worker that cannot be started stops the others before the error leaves.
        [message thread] */
    MultiThreadedLoudnessMeter (LimiterConfiguration limiterConfiguration, float sampleRate, int blockSize,
                                ChannelConfiguration channelConfiguration, MeterPreset preset,
                                WarningSettings warningSettings, unsigned short displayUpdateRateMs,
                                unsigned long long startPosition, int shortTermValueCount, int rmsWindowLengthMs);

    /** Stops the workers and waits for them (at most one 20 ms cycle). [message thread] */
    ~MultiThreadedLoudnessMeter() override;

    /** The core's processing, after the latency warm-up count; rethrows a stored worker error.
        [audio thread] */
    int ProcessBlock (int numSamples, float** channels) override;

    /** True once a worker has failed; its text is in getWorkerError(). [any thread] */
    bool hasWorkerError() const noexcept { return workerError.exceptionOccurred.load (std::memory_order_acquire); }
    const ExceptionStatus& getWorkerError() const noexcept { return workerError; }

    /** Empties every queue into the meter on the calling thread and recomputes integrated loudness
        and loudness range, with the workers held off meanwhile. Afterwards every result of the
        blocks processed so far is in the histories. [any thread but the audio thread] */
    void drainNow();

    /** Stops the workers for good and drains what they left: the meter no longer changes unless
        blocks are processed, so it can be copied. [any thread but the audio thread] */
    void stopAndDrain();

    /** Runs work with every worker held between two cycles: work is then the meter's only consumer
        and recorder. [any thread but the audio thread] */
    template <typename Work>
    void holdWorkersWhile (Work&& work)
    {
        std::scoped_lock lock (momentaryCycle, shortTermCycle, truePeakCycle);
        work();
    }

    /** Set by the owner once it has recorded this meter's worker error, so that it does so once. */
    std::atomic<bool> workerErrorRecorded{ false };

    /** The audio path beside the meter, delayed by its latency; prepared by the owner for its input channels
        before the meter is published, then used by the audio side only. */
    PassThroughDelay passThrough;

    std::atomic<bool> meterRunning{ true };
    std::atomic<bool> meterPaused{ false };

private:
    void runMomentaryLoudnessProcessing();
    void runShortTermLoudnessProcessing();
    void runTruePeakGainReductionAndRmsProcessing();

    template <typename Cycle>
    void runWorker (std::mutex& cycleMutex, Cycle&& cycle);
    void drainMomentary();
    void drainShortTerm();
    void drainTruePeakGainReductionAndRms();
    void recordWorkerError (std::exception_ptr error) noexcept;
    void stopWorkers() noexcept;

    static constexpr int cycleMs = 20;

    std::mutex momentaryCycle, shortTermCycle, truePeakCycle; // held by a worker during its cycle's work
    std::mutex wakeMutex;
    std::condition_variable wake;
    int momentaryMsSinceUpdate = 0;
    int shortTermMsSinceUpdate = 0;

    ExceptionStatus workerError;
    std::exception_ptr workerException; // written once, before workerError's flag is raised

    std::future<void> momentaryWorker;
    std::future<void> shortTermWorker;
    std::future<void> truePeakGainReductionAndRmsWorker;
};

} // namespace kolu
