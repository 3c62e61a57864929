#pragma once

#include "buffers/BlockProcessor.h"
#include "buffers/FixedQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kolu::test
{

/** The limiter as it was before its per-sample work was rearranged into block passes: every
    queue, running maximum and transcendental call per sample as first written. Kept only as the
    reference the faster limiter must match sample for sample. */
class PreviousBrickWallLimiter
{
public:
    /** Sizes the delay lines for one rate, block size, channel count, look-ahead and averaging.
        std::invalid_argument when the look-ahead gives less than one sample or more than
        MaximumLookAheadMs, the averaging less than two samples or more than MaximumAveragingMs,
        or the rate, block size or channel count is not usable. [message thread] */
    PreviousBrickWallLimiter (float sampleRate, int maxBlockSize, int numChannels, float lookAheadMs,
                              float averagingMs);

    virtual ~PreviousBrickWallLimiter() = default;

    PreviousBrickWallLimiter (const PreviousBrickWallLimiter&) = delete;
    PreviousBrickWallLimiter& operator= (const PreviousBrickWallLimiter&) = delete;

    /** Limits numSamples values of every channel in place behind the look-ahead delay, writes each
        written sample's gain into gains (one buffer per channel) and returns how many samples it
        wrote to the front of the buffers: numSamples less those that went into filling the delay
        after construction or Reset. A block longer than maxBlockSize, or a release curve outside
        0 to 4, is refused with std::invalid_argument before any sample is touched. [audio thread] */
    virtual int ProcessBlock (int numSamples, float** samples, float** gains);

    /** Forgets the signal: the delay lines fill again; ceiling and release settings stay. [audio thread] */
    virtual void Reset();

    /** Listener of rmsBlockProcessor: the level of the last 0.6 s of the peak signal. [audio thread] */
    void CalculateRms (int numSamples, float** block);

    /** Sets the release curve, refusing a type outside 0 to 4 with std::invalid_argument
        "curve type could not be found" and leaving the current one in force. [any thread] */
    void SetReleaseCurveType (int curveType);

    // Upper bounds of what the constructor accepts, so that a damaged stored value cannot ask for
    // gigabytes of delay line; the owners use 8 to 10 ms and 4 to 5 ms.
    static constexpr float MaximumLookAheadMs = 1000.0f;
    static constexpr float MaximumAveragingMs = 1000.0f;

    const float sampleRate;
    const int maxBlockSize;
    const int numChannels;

    // Controls written by the owner from other threads; read once per block.
    std::atomic<double> ceilingDb{ -2.0 };
    std::atomic<bool> ceilingChangePending{ false };
    std::atomic<double> targetCeilingDb{ -2.0 };

    const int lookAheadSamples;
    const int subBlockSamples;
    const int groupCount;
    const int subBlocksPerGroup = 20;
    const int olderSubBlockCount = subBlocksPerGroup - 1;
    const int averagingSamples;
    const double attackCoefficient;
    const double attackResidual;

    // Detector and release state: written only by the thread that calls ProcessBlock and Reset,
    // public so that the limiter plug-in's engine and the tests can read it.
    std::vector<float> peakBuffer;
    std::vector<std::unique_ptr<FixedQueue<double>>> channelDelays;
    FixedQueue<double> compensatedDelay;
    FixedQueue<double> groupMaxima;
    FixedQueue<double> subBlockMaxima;
    FixedQueue<double> olderSubBlockMaxima;
    FixedQueue<double> recentValues;
    double currentGroupMax, currentSubBlockMax, groupMaximaMax, olderSubBlockMax, recentMax;
    int subBlockCountdown, groupCountdown;
    FixedQueue<double> smoothedHistory;
    FixedQueue<double> averagingWindow;
    double averagedEnvelope = 0.0;
    float holdLevel;

    BlockProcessor rmsBlockProcessor;
    float rmsDb = 0.0f;
    bool rmsPending = true;

    const float trackerSmoothing;
    const float periodSmoothing;
    float trackerFrequency;
    bool trackerCoefficientDirty = true;
    float trackerCoefficient = 0.0f;
    float trackerLowPass = 0.0f, trackerSlowLowPass = 0.0f;
    bool trackerWasNegative = false;
    std::int64_t lastPeriod = 0, periodCounter = 0;
    float averagePeriod = 0.0f;
    int releaseScale = 1;
    std::int64_t releaseCounter = 0;
    float releaseStartLevel = 0.0f; // 0: no release under way
    double releaseRange = 0.0, releaseCeiling = 0.0;

    // Controls written by the owner from other threads; read once per block. releaseTimeSamples
    // is the manual release length, and the automatic one read back by the owner.
    std::atomic<std::int64_t> releaseTimeSamples{ 0 };
    std::atomic<int> releaseCurveType{ 1 };
    std::atomic<float> autoReleaseReactivity{ 1.0f };
    std::atomic<bool> autoReleaseEnabled{ true };

private:
    struct Sizes
    {
        float sampleRate;
        int maxBlockSize, numChannels;
        int lookAheadSamples, subBlockSamples, groupCount, averagingSamples;
        double attackCoefficient, attackResidual;
    };

    static Sizes computeSizes (float sampleRate, int maxBlockSize, int numChannels, float lookAheadMs,
                               float averagingMs);
    explicit PreviousBrickWallLimiter (const Sizes& sizes);

    void findPeaks (int numSamples, float** samples);
    void trackPeriod (float x);
    void updateReleaseScale (float v);
    void holdAndRelease (float v, double threshold, int curveType, bool autoRelease, float reactivity,
                         std::int64_t& releaseTime);
    double lookAheadMaximum (double delayedCompensated, double compensated);
    static double shiftThrough (FixedQueue<double>& queue, double value);
    static double maximumOf (const FixedQueue<double>& queue);
    static double sumOf (const FixedQueue<double>& queue);
    static void refill (FixedQueue<double>& queue, double value);

    float* peakChannels[1]{};
};

} // namespace kolu::test
