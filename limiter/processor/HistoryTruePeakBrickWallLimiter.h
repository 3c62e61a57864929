#pragma once

#include "history/HistoryValue.h"
#include "history/SectorisedHistoryVector.h"
#include "limiting/BrickWallLimiter.h"
#include "limiting/InterSamplePeakChannel.h"
#include "meter/OversampledBlockMeasure.h"
#include "resampling/Resampler.h"

#include <boost/circular_buffer.hpp>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kolu
{

/** The limiter plug-in's engine: oversamples the host's audio, limits it with the true-peak
    BrickWallLimiter at the oversampled rate and brings it back to the host rate in place. Every
    20 ms it measures the limited signal's true peak, the gain reduction and the threshold in force.

    The audio thread pushes those values into lock-free queues; a worker thread of the engine files
    them every 20 ms into three histories and into small rings of the newest values, which the
    message thread reads (rings under their mutexes, histories without a lock). Positions count
    host-rate samples.

    A failure of the worker ends the worker and is kept in this engine's own error slot; the owner
    reads it on the message thread. It never stops the audio: the engine keeps limiting. */
class HistoryTruePeakBrickWallLimiter : public BrickWallLimiter
{
public:
    using ValueQueue = boost::lockfree::spsc_queue<HistoryValue>;

    /** Builds every buffer, queue, ring and resampler and starts the worker. std::runtime_error
        for a sample rate whose 20 ms is not a whole number of samples (a multiple of 50 Hz), a
        block size or channel count below 1; std::invalid_argument for look-ahead or averaging the
        limiter refuses. [message thread] */
    HistoryTruePeakBrickWallLimiter (float sampleRate, int maxBlockSize, int numChannels, float lookAheadMs,
                                     float averagingMs, unsigned short displayUpdateRateMs,
                                     unsigned long long startPosition);

    /** Stops the worker (woken at once) and waits for it to return. [message thread] */
    ~HistoryTruePeakBrickWallLimiter() override;

    /** Limits numSamples (0 to maxInputBlockSize) samples of every channel in place and returns how
        many limited samples now start each channel; fewer than numSamples while the chain fills.
        Non-finite input samples are replaced with 0 first. std::invalid_argument for a count
        outside 0 to maxInputBlockSize, before anything changes. Never allocates. [audio thread] */
    int ProcessBlock (int numSamples, float** channels);
    using BrickWallLimiter::ProcessBlock;

    /** Limits like ProcessBlock, with the same delay and ceiling, but measures nothing and leaves the positions and
        the warm-up count alone: the audio path while the owner's measurements are paused. [audio thread] */
    int LimitBlock (int numSamples, float** channels);

    /** True until the engine has taken a sample after its construction or its last Reset: its chain holds no
        audio, so a new ceiling may be taken at once instead of ramped to. [audio thread] */
    bool isChainEmpty() const noexcept { return chainEmpty; }

    /** Forgets the signal: resamplers and limiter start empty; histories, rings and positions
        stay. [audio thread] */
    void Reset() override;

    /** Moves the engine to a host position after a transport jump: the 20 ms measurement blocks
        restart on the grid of that position. [audio thread] */
    void moveToPosition (unsigned long long position) noexcept;

    /** Furthest position processed, less the latency, in milliseconds; 0 until more samples than
        the latency have been processed. [any thread] */
    unsigned long long GetMaxTransportPositionInMs() const noexcept;

    /** Samples by which the limited audio lags the input at the host rate. [any thread] */
    int getLatencyInSamples() const noexcept { return latencyInSamples; }

    /** The largest of the newest overall true peaks (dBFS) or gain reductions (dB), taken under
        the ring's mutex; minus infinity while the ring is empty. [message thread] */
    float getLargestRecentTruePeak() const;
    float getLargestRecentGainReduction() const;

    /** True once the worker has failed; the engine then files nothing more. [any thread] */
    bool hasWorkerFailed() const noexcept { return workerFailed.load (std::memory_order_acquire); }
    /** The worker's error text once it has failed, else empty. [message thread] */
    std::string getWorkerErrorMessage() const;

    static int oversamplingFactorFor (float rate) noexcept;

    /** The host's channels. The limiter underneath runs one channel more, the inter-sample peak
        detector, which it only detects, so its own count (BrickWallLimiter::numChannels) is not the
        audio's. */
    const int numChannels;
    const int oversamplingFactor;
    const float inputSampleRate;
    const int maxInputBlockSize;
    const float lookAheadMs;
    const float averagingMs;
    const float truePeakFloorDb = -120.0f;

    SectorisedHistoryVector truePeakHistory;
    SectorisedHistoryVector gainReductionHistory;
    SectorisedHistoryVector thresholdHistory;

    ValueQueue truePeakQueue;
    ValueQueue gainReductionQueue;
    ValueQueue thresholdQueue;
    std::vector<std::unique_ptr<ValueQueue>> channelTruePeakQueues;
    std::vector<std::unique_ptr<ValueQueue>> channelGainReductionQueues;

    boost::circular_buffer<float> truePeakDisplay;
    boost::circular_buffer<float> gainReductionDisplay;
    std::vector<boost::circular_buffer<float>> channelTruePeakDisplay;
    std::vector<boost::circular_buffer<float>> channelGainReductionDisplay;
    mutable std::mutex truePeakDisplayMutex;
    mutable std::mutex gainReductionDisplayMutex;
    mutable std::mutex channelTruePeakMutex;
    mutable std::mutex channelGainReductionMutex;

    // A threshold change under way: the history shows the higher of the old and new thresholds for
    // the 20 ms block in which the ceiling ramps. Written on the audio thread.
    std::atomic<bool> thresholdChanged{ false };
    std::atomic<double> previousThresholdDb{ 0.0 };

    std::atomic<unsigned long long> currentPosition{ 0 };
    std::atomic<unsigned long long> maxPosition;
    std::atomic<int> latencyWarmUpSamples{ 0 };
    std::atomic<bool> processingPaused{ true };

    static constexpr int updateRateMs = 20;
    static constexpr int historyBlockValues = 15000;   // 300 s per block
    static constexpr int historySectorValues = 1500;   // 30 s per sector
    static constexpr std::size_t queueCapacity = 3000; // 60 s of 20 ms values

private:
    static float checkedSampleRate (float rate, int blockSize, int channels);

    /** The audio path of both ProcessBlock and LimitBlock; numLimited: the oversampled samples limited. */
    int limitInPlace (int numSamples, float** channels, int& numLimited);
    void measureBlocks (int numSamples) noexcept;
    void CalculateTruePeak (int numSamples, const float* channelPeaks) noexcept;
    void CalculateGainReduction (int numSamples, const float* channelSmallestGains) noexcept;
    void runTruePeakAndGainReductionProcessing();
    void drainQueues();
    static void fileValue (SectorisedHistoryVector& history, const HistoryValue& value);

    // One sample buffer and one gains buffer per host channel. The limiter's last channel, the
    // inter-sample peak detector, is only detected: the detector writes the peaks over the host
    // channels and itself straight into the limiter's peak input, so it needs no buffer here.
    std::vector<std::vector<float>> upsampledStorage;
    std::vector<std::vector<float>> gainStorage;
    std::vector<float*> upsampledChannelData;
    std::vector<float*> gainValues;
    InterSamplePeakChannel interSamplePeaks;
    std::vector<std::unique_ptr<Resampler>> upsamplers;
    std::vector<std::unique_ptr<Resampler>> downsamplers;
    // The 20 ms measurement blocks at the oversampled rate: each channel's oversampled peak and smallest gain.
    OversampledBlockMeasure measuredBlocks;
    unsigned long long truePeakBlockPosition = 0;
    unsigned long long gainReductionBlockPosition = 0;
    int latencyInSamples = 0;
    bool chainEmpty = true; // audio thread

    std::atomic<bool> workerFailed{ false };
    std::string workerErrorMessage; // written once by the worker before workerFailed is released

    std::mutex wakeMutex;
    std::condition_variable wake;
    bool isRunning = true; // guarded by wakeMutex
    std::future<void> processingFuture;
};

} // namespace kolu
