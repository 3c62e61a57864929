#pragma once

#include "buffers/BlockBoundaries.h"
#include "buffers/BlockProcessor.h"
#include "buffers/CacheLineAllocator.h"
#include "buffers/IntegerSampleGrid.h"
#include "buffers/SignalDelayBuffer.h"
#include "gating/DialogueDetector.h"
#include "history/HistoryValue.h"
#include "history/HistoryVector.h"
#include "limiting/BrickWallLimiter.h"
#include "limiting/InterSamplePeakChannel.h"
#include "meter/OversampledBlockMeasure.h"
#include "meter/ParallelChannels.h"
#include "presets/ChannelConfiguration.h"
#include "resampling/Resampler.h"
#include "weighting/LoudnessFilter.h"

#include <boost/circular_buffer.hpp>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace kolu
{

/** How a meter limits its audio. */
struct LimiterConfiguration
{
    bool IsEnabled = false;    // build the limiting chain (and its latency delay); false: latency 0
    bool IsActive = false;     // limit from the start; else the audio passes the latency delay unlimited
    float LookAheadMs = 10.0f; // the limiter's look-ahead
    float AveragingMs = 5.0f;  // length of the limiter's gain moving average
    float CeilingDb = -1.0f;   // initial ceiling in true-peak dB
};

using HistoryValueQueue = boost::lockfree::spsc_queue<HistoryValue>;

/** The signal-processing half of every loudness meter.

    Takes blocks of multichannel audio at the input rate, optionally limits them on the oversampled
    signal (upsampler, BrickWallLimiter, downsampler) and writes the limited audio back into the
    caller's buffers, weights the result with a LoudnessFilter and cuts every measured path into
    20 ms blocks whose listeners turn them into momentary and short-term loudness, true peak, RMS
    and gain reduction. Results leave only through the single-producer single-consumer queues
    below; LoudnessMeter drains them. A full queue drops the value and counts it
    (getDroppedResultCount). Processing never allocates: even the block power history, which grows
    with the stream, is written by the draining side (drainAccumulatedPowerHistory).

    Every result carries the input sample position of the end of the interval it measures, so
    all paths share one timeline even though the limiting chain delays the audio: the latency
    (`getLatencyInSamples`) is the number of samples by which the returned audio lags the input.

    One thread drives the core (`ProcessBlock`, `SetCurrentProcessBlockPosition`). Other threads
    may only ask: `limiterActive`, `RequestProcessBlockPosition` and the limiter's ceiling are
    atomics that the processing thread picks up at the start of the next block. */
class MeteringCore
{
    /** Per-channel sample buffers allocated once, with the pointer array the processing calls take. */
    struct ChannelBuffers
    {
        ChannelBuffers (int numChannels, int length);
        // A copy would point into the original's storage; a move keeps each channel's storage where it is.
        ChannelBuffers (const ChannelBuffers&) = delete;
        ChannelBuffers& operator= (const ChannelBuffers&) = delete;
        ChannelBuffers (ChannelBuffers&&) = default;
        ChannelBuffers& operator= (ChannelBuffers&&) = default;
        std::vector<std::vector<float, CacheLineAllocator<float>>> storage;
        std::vector<float*> pointers;
        float** data() noexcept { return pointers.data(); }
    };

public:
    /** Builds every buffer, queue, resampler and the optional limiter for blocks of up to
        maxBlockSize samples. std::runtime_error, before anything is usable, for inconsistent
        meter constants, an RMS window that is not a positive multiple of 100 ms, a block size
        below 1, a sample rate whose 20 ms or 100 ms interval is not a whole number of samples,
        dialogue gating at a rate the detector does not take, queueSeconds or
        powerHistoryBlockSeconds below 1, a missing filter or one built for other channels or
        another rate, dialogue gating without a complete dialogueDetector table (the owner's speech
        detector; none is built in), or detector states that cannot be made or initialised.
        [message thread] */
    MeteringCore (LimiterConfiguration limiterConfiguration, float sampleRate, int maxBlockSize,
                  ChannelConfiguration channelConfiguration, int rmsFrameLengthMs,
                  std::unique_ptr<LoudnessFilter>&& filter, bool useDialogueGating, int powerHistoryBlockSeconds,
                  int queueSeconds, unsigned long long startPosition, DialogueDetectorCalls dialogueDetector = {});

    virtual ~MeteringCore();

    MeteringCore (const MeteringCore&) = delete;
    MeteringCore& operator= (const MeteringCore&) = delete;

    /** Processes numSamples (0 to maxBlockSize) samples of every channel. With a limiter or with
        dialogue gating the delayed (and, when limiting, limited) audio is written back into the
        same buffers; returns how many valid output samples now start each buffer. Non-finite
        input samples are replaced with 0 first. std::invalid_argument for a count outside 0 to
        maxBlockSize or missing channel buffers, before any state changes. Never allocates, and runs
        with denormals flushed to zero throughout (the caller's floating-point mode is restored on
        return). [processing thread] */
    virtual int ProcessBlock (int numSamples, float** channels);

    /** One block's oversampled input, made by upsampleAhead for ProcessUpsampledBlock of the same core. */
    class UpsampledBlock
    {
    public:
        /** Room for the core's largest block. [message thread] */
        explicit UpsampledBlock (const MeteringCore& core);

    private:
        friend class MeteringCore;
        ChannelBuffers buffers;
        int capacity;
        int numSamples = 0;
        int numUpsampled = 0;
    };

    /** ProcessBlock in two steps, so that an owner who reads a file ahead can oversample on its reading thread
        while the processing thread handles earlier blocks: upsampleAhead replaces non-finite input samples with 0
        and oversamples the block into `block`; ProcessUpsampledBlock, given the same samples and block, does the
        rest. Every block goes through both, in the same order, each step always on the same thread; the result is
        that of ProcessBlock bit for bit. The position must not move while blocks are between the steps: a requested
        position waits for the next ProcessBlock. The errors of ProcessBlock, and std::invalid_argument for a
        block of another core or of another length. Never allocate. [reading thread, processing thread] */
    void upsampleAhead (int numSamples, float** channels, UpsampledBlock& block);
    virtual int ProcessUpsampledBlock (int numSamples, float** channels, UpsampledBlock& block);

    /** Lets the oversampling (in ProcessBlock or upsampleAhead) work on the block's channels side by side on the
        given helpers; nullptr: one channel after the other. The results are the same either way. Only for an owner
        whose oversampling thread may wait, never on the audio thread; the helpers must outlive the processing.
        [before processing] */
    void setUpsamplingHelpers (ParallelChannels* helpers) noexcept;

    /** Moves the returned audio onto the sample values of an integer file before anything of it is measured, so
        that an owner writing that audio into such a file measures what the file holds; the audio handed back is
        already on the grid. Without a limiter the input is moved (it is the audio handed back); with one, the
        limiting chain's output. The limited path's true peak still comes from the limiter's oversampled signal.
        Floating point (the default) leaves the audio alone. [before processing] */
    void setOutputSampleGrid (IntegerSampleGrid grid) noexcept { outputGrid = grid; }

    /** Writes the block powers waiting in accumulatedPowerQueue into accumulatedPowerHistory,
        allocating its blocks as it grows: the processing thread never does. Called by whoever
        drains the other queues. The capacity error of the history when it is full. [draining thread] */
    void drainAccumulatedPowerHistory();

    /** Results lost because their queue was full when the processing thread pushed them: nonzero
        means that the draining side fell behind and the histories, integrated loudness and
        loudness range miss values. Never reset. [any thread] */
    unsigned long long getDroppedResultCount() const noexcept;

    /** Moves the core to an input sample position before the next block: false, and nothing
        changed, when it is already there. Everything that holds audio from before the jump is
        emptied (filters, resamplers, the limiting chain, every delay line, partial blocks), so the
        returned audio restarts after the latency and loudness windows count as incomplete until
        they are filled again. [processing thread] */
    bool SetCurrentProcessBlockPosition (unsigned long long position);

    /** Asks for a position change from another thread; the processing thread makes it at the start
        of its next block. [any thread] */
    void RequestProcessBlockPosition (unsigned long long position) noexcept;

    /** Furthest position reached, in milliseconds of output time. [any thread] */
    unsigned long long GetMaxTransportPositionInMs() const noexcept;

    /** The limiter configuration the core was built with, with IsActive the limiting state asked for now (the
        applied state follows it within one cross-fade). [any thread] */
    LimiterConfiguration getLimiterConfiguration() const noexcept;

    /** Samples by which the returned audio and every result lag the input: the limiting chain's
        latency (0 without a limiter) plus the dialogue decision delay when gating. [any thread] */
    int getLatencyInSamples() const noexcept;

    /** The position shown to the user, in milliseconds. [any thread] */
    unsigned long long getCurrentPositionInMs() const noexcept;

    /** Samples of the end of the stream still held back in the delays: an owner feeds this many
        samples of silence after the last block so that every input sample has passed every path
        (resampler lags, limiter look-ahead, latency and dialogue delays) and the 20 ms block that
        holds the last one has been handed out on every path, true peak included, and no block
        after it. It depends on the current position: ask after the last block. [any thread] */
    int getTailLengthInSamples() const noexcept;

    // Meter constants.
    const int MomentaryFrameLengthMs = 400;
    const int ShortTermFrameLengthMs = 3000;
    const int S_UpdateRateMs = 100;
    const int M_UpdateRateMs = 20;
    const int RMS_UpdateRateMs = 100;
    const int TruePeakUpdateRateMs = 20;
    const int AccumulatorUpdateRateMs = 20;
    const int RmsFrameLengthMs;

    const int numChannels;
    const float sampleRate;
    const int maxBlockSize;
    std::atomic<unsigned long long> maxPosition;

    // Results, one producer (the processing thread) and one consumer (the draining code).
    HistoryValueQueue shortTermQueue;
    HistoryValueQueue momentaryQueue;
    HistoryValueQueue truePeakQueue;
    HistoryValueQueue gainReductionQueue;
    HistoryValueQueue rmsQueue;
    std::vector<std::unique_ptr<HistoryValueQueue>> channelTruePeakQueues;
    std::vector<std::unique_ptr<HistoryValueQueue>> channelGainReductionQueues;
    std::vector<std::unique_ptr<HistoryValueQueue>> channelRmsQueues;
    /** One block power per 20 ms block, on its way to accumulatedPowerHistory. */
    HistoryValueQueue accumulatedPowerQueue;

    /** Advanced by the meter subclasses while the latency fills; read by the display position. */
    std::atomic<int> latencyWarmUpSamples{ 0 };

    /** One channel-weighted mean-square power per 20 ms block of the weighted signal, written by
        drainAccumulatedPowerHistory. */
    HistoryVector accumulatedPowerHistory;

    const float silenceThreshold = -120.0f;

    // Path positions: samples fed to each path (true peak and gain reduction at the oversampled rate).
    unsigned long long truePeakPosition = 0;
    unsigned long long gainReductionPosition = 0;
    unsigned long long accumulatorPosition = 0;
    unsigned long long rmsPosition = 0;
    std::atomic<unsigned long long> currentPosition{ 0 };

    const ChannelConfiguration channelConfiguration;
    const int oversamplingFactor;

    /** The limiting state asked for from outside; picked up at the start of each block. */
    std::atomic<bool> limiterActive{ false };

    /** Null unless the configuration enables limiting. Its ceiling is an atomic any thread may set. */
    std::shared_ptr<BrickWallLimiter> limiter;

protected:
    // Called once per 20 ms block, only by the core itself. Every measure but the dialogue gating
    // gets what it keeps of the block, gathered in place: each channel's largest sample magnitude,
    // sum of squares or smallest gain magnitude (at most 1).
    void CalculateTruePeak (int numSamples, const float* channelPeaks);
    void CalculateFilteredAccumulatedSignalPower (int numSamples, const double* channelSquareSums);
    void CalculateRms (int numSamples, const float* channelSquareSums);
    void CalculateGainReduction (int numSamples, const float* channelSmallestGains);
    void CalculateDialogueGatedSignal (int numSamples, float** block);

private:
    /** A detector state allocated with the C allocator; released and freed together. */
    struct DetectorStateRelease
    {
        void (*release) (void*) = nullptr;
        void operator() (void* state) const noexcept;
    };
    using DetectorState = std::unique_ptr<void, DetectorStateRelease>;

    // Construction steps, in order.
    void configurePowerHistory();
    void checkExactBlockLengths() const;
    void buildChannelQueuesAndResamplers (int queueSeconds, bool limiterEnabled);
    void buildLimiterSwitchRamps();
    void connectBlockListeners();
    void buildLimiter();
    void buildDialogueGating();

    void checkBlock (int numSamples, float** channels) const;
    int upsample (int numSamples, float** channels, float** upsampled);
    int processUpsampled (int numSamples, float** channels, float** upsampled, int numUpsampled);
    int runLimitingChain (int numSamples, float** channels, float** upsampled, int numUpsampled,
                          float**& truePeakSource, int& numTruePeak, int& numGain);
    // gainsAreZero: the gains of these samples are all 0 and were not written to gains.
    void measureOversampledBlocks (int numSamples, float* const* source, float* const* gains, bool gainsAreZero);
    void measureAccumulatedPower (int numSamples, float* const* weighted);
    void measureRms (int numSamples, float* const* output);
    void weighAndMeasurePowerAndRms (int numSamples, float* const* output);
    void startLimiterSwitch();
    void crossfadeIntoOtherPath (int numSamples, float** channels);
    void clearLimitingChain() noexcept;
    void initialiseDetectors();
    void applyPendingPositionRequest();
    HistoryValue loudnessOverRecentBlocks (unsigned long long position, int numBlocks) const noexcept;
    void publish (HistoryValueQueue& queue, HistoryValue value) noexcept;

    DialogueDetectorCalls detectorCalls;

    // The 20 ms blocks of the oversampled signal and of the limiter's gains: each channel's oversampled peak
    // and smallest gain.
    OversampledBlockMeasure oversampledBlocks;
    // The 20 ms blocks of the weighted and of the output audio keep only each channel's running sum
    // of squares.
    BlockBoundaries accumulatorBlocks;
    std::vector<double> accumulatorSquareSums;
    BlockBoundaries outputBlocks;
    std::vector<float> rmsSquareSums;
    BlockProcessor dialogueBlockProcessor;

    int momentaryCountdown;
    int shortTermCountdown;
    int rmsCountdown;
    boost::circular_buffer<std::pair<float, int>> rmsWindow;

    // The powers of the most recent 20 ms blocks measured since the start or the last jump (ring),
    // and how many blocks that is: loudness windows are formed from new audio only.
    std::vector<float> recentPowers;
    unsigned long long blocksSinceReset = 0;
    std::vector<float> channelWeights;

    std::vector<std::unique_ptr<Resampler>> upsamplers;
    std::vector<std::unique_ptr<Resampler>> downsamplers;
    ParallelChannels* upsamplingHelpers = nullptr;
    IntegerSampleGrid outputGrid;
    std::vector<int> upsampledCounts; // per channel, while the upsamplers run side by side
    int upsampledBufferSize;
    ChannelBuffers upsampledBuffers;
    ChannelBuffers limitedBuffers;
    ChannelBuffers gainBuffers;
    // Where the limiter writes its gains: gainBuffers, though only the first channel's where nothing
    // reads the others' (without dialogue gating every channel's gain is the first one's).
    std::vector<float*> limiterGainTargets;
    ChannelBuffers crossfadeBuffers;
    ChannelBuffers filterBuffers;
    // The stretch of the output and of filterBuffers the filter takes next.
    std::vector<const float*> stretchInput;
    std::vector<float*> stretchOutput;
    std::unique_ptr<LoudnessFilter> loudnessFilter;

    // The limiter runs one channel more than the audio: last, the inter-sample peak detector, which
    // it only detects. The detector writes the peaks over the audio channels and itself straight into
    // the limiter's peak input.
    InterSamplePeakChannel interSamplePeaks{ 0, 0 };

    // Limiter switch: the bypass path is the input delayed by the chain's latency; the true-peak
    // path in bypass is the oversampled input delayed as the limiter delays it, so both paths of
    // either measure stay sample-aligned whichever is applied.
    std::unique_ptr<SignalDelayBuffer> latencyDelay;
    std::unique_ptr<SignalDelayBuffer> truePeakBypassDelay;
    LimiterConfiguration limiterConfiguration; // IsActive: the state applied now
    int limitingLatency = 0;
    bool gainsUnreported = false; // no gain reported for this block's oversampled samples (bypass or fade)
    bool switchUnderWay = false;
    int switchCountdown = 0;
    static constexpr float limiterSwitchFadeSeconds = 0.02f; // the cross-fade between the two paths
    int fadeLength = 1;
    int fadePosition = 0;
    std::vector<float> fadeInRamp;
    std::vector<float> fadeOutRamp;

    // Dialogue gating.
    bool dialogueGatingEnabled;
    const int dialogueDelayMs = 2048;
    int dialogueDelaySamples = 0;
    std::unique_ptr<SignalDelayBuffer> dialogueInputDelay;
    std::unique_ptr<SignalDelayBuffer> dialogueTruePeakDelay;
    std::unique_ptr<SignalDelayBuffer> dialogueGainDelay;
    std::unique_ptr<SignalDelayBuffer> dialogueOutputDelay;
    std::size_t dialogueStateSize = 0;
    // Dialogue is looked for in the first three channels (left, right and centre) only, one state each.
    static constexpr int detectorStateCount = 3;
    std::vector<DetectorState> dialogueDetectorStates;
    std::vector<char> keepChannel;

    std::atomic<unsigned long long> droppedResults{ 0 };
    std::atomic<bool> positionRequestPending{ false };
    std::atomic<unsigned long long> requestedPosition{ 0 };
};

} // namespace kolu
