#pragma once

#include "limiting/BlockMeanSquare.h"
#include "limiting/DetectorShortcuts.h"
#include "limiting/HoldAndRelease.h"
#include "limiting/LimiterGainPasses.h"
#include "limiting/PeriodTracker.h"
#include "limiting/ReleaseLengths.h"
#include "limiting/ReleaseScales.h"
#include "limiting/SuffixMaxima.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kolu
{

namespace test
{
struct BrickWallLimiterEnvelopePasses;
struct BrickWallLimiterHoldPasses;
struct BrickWallLimiterLoudnessPasses;
} // namespace test

/** What a BrickWallLimiter works out from its settings when it is built, and keeps as its own members. */
struct BrickWallLimiterSizes
{
    const float sampleRate;
    const int maxBlockSize;
    const int numChannels;
    const int numDetectionOnlyChannels;

    const int lookAheadSamples;
    const int subBlockSamples;
    const int groupCount;
    const int averagingSamples;
    const double attackCoefficient;
    const double attackResidual;
};

/** Look-ahead brickwall limiter for the oversampled signal of all channels.

    Every sample leaves the limiter lookAheadSamples - 1 samples after it entered, multiplied by a gain that was lowered
    in advance, so peaks are never clipped and the gain moves smoothly. Run at the oversampled rate, the ceiling becomes
    a true-peak ceiling once the signal is converted back. One gain serves all channels.

    The release adapts to the programme: it lasts a number of the dominant periods that depends on how far the level
    lies below the loudness of the last 0.6 s, unless automatic release is off and the owner sets a fixed release time.
    Five release curves (ReleaseCurve.h) shape the way back. A block runs in passes over contiguous buffers (the tour is
    in README.md).

    The last numDetectionOnlyChannels channels are only detected: the gain respects their peaks, but they are neither
    delayed nor changed and get no gains (a side signal such as the peaks between the oversampled samples, without its
    audio path).

    Everything is allocated in the constructor; ProcessBlock and Reset never allocate. */
class BrickWallLimiter : public BrickWallLimiterSizes
{
public:
    /** Sizes the delay lines for one rate, block size, channel count, look-ahead and averaging; of the numChannels
        channels the last numDetectionOnlyChannels are only detected. std::invalid_argument when the look-ahead gives
        less than one sample or more than MaximumLookAheadMs, the averaging less than two samples or more than
        MaximumAveragingMs, or the rate, block size or channel counts are not usable. [message thread] */
    BrickWallLimiter (float sampleRate, int maxBlockSize, int numChannels, float lookAheadMs, float averagingMs,
                      int numDetectionOnlyChannels = 0);

    virtual ~BrickWallLimiter() = default;

    BrickWallLimiter (const BrickWallLimiter&) = delete;
    BrickWallLimiter& operator= (const BrickWallLimiter&) = delete;

    /** Limits numSamples values of every channel in place behind the look-ahead delay, writes each written sample's
        gain into gains (one buffer per limited channel) and returns how many samples it wrote to the front of the
        buffers: numSamples less those that went into filling the delay after construction or Reset. samples holds
        numChannels buffers; the detection-only ones at its end are read, never written, and have no gains buffer. Every
        limited channel gets the same gains, so an owner that reads only the first channel's may pass null for the
        others. A block longer than maxBlockSize is refused with std::invalid_argument before any sample is touched.
        [audio thread] */
    virtual int ProcessBlock (int numSamples, float** samples, float** gains);

    /** Like ProcessBlock, with the block's peaks found by the owner: peaks holds numSamples values, per sample the one
        of largest magnitude with its sign that ProcessBlock would find over all numChannels channels (finite values
        only, the first channel winning a tie, 0 when all are 0). The detection-only channels are not read, so samples
        needs only the limited ones. peaks may be PeakInput(), which saves copying them, and may be null only for an
        empty block (std::invalid_argument otherwise). [audio thread] */
    int ProcessBlockWithPeaks (int numSamples, float** samples, const float* peaks, float** gains);

    /** Room for maxBlockSize peaks that an owner may fill for ProcessBlockWithPeaks; any other call
        of ProcessBlock or ProcessBlockWithPeaks may overwrite it. [audio thread] */
    float* PeakInput() noexcept { return peakBuffer.data(); }

    /** Forgets the signal: the delay lines fill again; ceiling and release settings stay. [audio thread] */
    virtual void Reset();

    /** Sets the release curve, refusing a type outside 0 to 4 with std::invalid_argument
        "curve type could not be found" and leaving the current one in force, so that the audio
        thread only ever sees a valid curve. [any thread] */
    void SetReleaseCurveType (int curveType);

    /** The release curve in force (0 to 4). [any thread] */
    int GetReleaseCurveType() const noexcept { return releaseCurveType.load(); }

    /** Sets the ceiling in dB at once, from the next block on, and returns the one it replaces. [any thread] */
    double SetCeilingDb (double newCeilingDb) noexcept { return ceilingDb.exchange (newCeilingDb); }

    /** The ceiling in dB in force. [any thread] */
    double GetCeilingDb() const noexcept { return ceilingDb.load(); }

    /** Asks for a ceiling that the next block ramps to, sample by sample, from the one in force; at the block's end it
        is the ceiling in force. A request replaces one that no block has taken yet. [any thread] */
    void RampCeilingTo (double targetCeilingDb) noexcept { requestedCeilingDb.store (targetCeilingDb); }

    /** True while a ramp request waits for the next block. [any thread] */
    bool IsCeilingChangePending() const noexcept { return !std::isnan (requestedCeilingDb.load()); }

    // Upper bounds of what the constructor accepts, so that a damaged stored value cannot ask for
    // gigabytes of delay line; the owners use 8 to 10 ms and 4 to 5 ms.
    static constexpr float MaximumLookAheadMs = 1000.0f;
    static constexpr float MaximumAveragingMs = 1000.0f;

    // Controls written by the owner from other threads; read once per block. releaseTimeSamples
    // is the manual release length, and the automatic one read back by the owner.
    std::atomic<std::int64_t> releaseTimeSamples{ 0 };
    std::atomic<float> autoReleaseReactivity{ 1.0f };
    std::atomic<bool> autoReleaseEnabled{ true };

private:
    // Let the tests run the plain twins of the envelope, hold-and-release and loudness passes.
    friend struct test::BrickWallLimiterEnvelopePasses;
    friend struct test::BrickWallLimiterHoldPasses;
    friend struct test::BrickWallLimiterLoudnessPasses;

    using EnvelopePass = void (BrickWallLimiter::*) (int numSamples, double threshold, double rampStep) noexcept;

    // The per-block copies of the controls and the threshold the detector works with.
    struct BlockControls
    {
        double threshold, rampStep;
        int curveType;
        bool autoRelease;
        float reactivity;
    };

    int processBlock (int numSamples, float** samples, const float* peaks, float** gains);
    void findPeaks (int numSamples, float** samples) noexcept;
    void measureLoudness (int numSamples) noexcept;
    void computeGains (int numSamples, const BlockControls& controls);
    template <int CurveType>
    void computeGainsFor (int numSamples, const BlockControls& controls);
    template <int CurveType>
    bool trackAndHoldTogether (int numSamples, const BlockControls& controls) noexcept;
    void computeReleaseScales (int numSamples) noexcept;
    std::int64_t computeReleaseLengths (int numSamples, float reactivity) noexcept;
    template <int CurveType>
    void holdAndRelease (int numSamples, double threshold, double rampStep, std::int64_t longestLength,
                         bool autoRelease);
    // FourAtATime: the pass four samples at a time where the level has one, else null.
    template <bool Fused, auto FourAtATime, typename Output>
    void followEnvelope (int numSamples, double threshold, double rampStep, Output output) noexcept;
    template <bool Fused, auto FourAtATime>
    void computeGainsFromEnvelope (int numSamples, double threshold, double rampStep) noexcept;
    void envelopePassPortable (int numSamples, double threshold, double rampStep) noexcept;
#if defined(__x86_64__)
    void envelopePassInFoursSse2 (int numSamples, double threshold, double rampStep) noexcept;
    void envelopePassFusedAvx2 (int numSamples, double threshold, double rampStep) noexcept;
    void envelopePassInFoursAvx2 (int numSamples, double threshold, double rampStep) noexcept;
    void envelopePassInFoursAvx512 (int numSamples, double threshold, double rampStep) noexcept;
#endif
    static EnvelopePass fastestEnvelopePass() noexcept;
    // withLoudness: the loudness blocks take the block's peaks in the loop that rounds the gains.
    int applyGains (int numSamples, float** samples, float** gains, bool withLoudness) noexcept;

    // The ceiling in force, and a ramp request that the next block takes over whole (NaN: none).
    std::atomic<double> ceilingDb{ -2.0 };
    std::atomic<double> requestedCeilingDb{ std::numeric_limits<double>::quiet_NaN() };
    std::atomic<int> releaseCurveType{ 1 };

    // Per block and sample: the signed channel peak, the mean period, the gain (first the envelope).
    std::vector<float> peakBuffer;
    std::vector<float> periodBuffer;
    std::vector<double> gainBuffer;

    // Per limited channel, a ring of lookAheadSamples - 1 samples: the slot at ringPosition holds the
    // sample that leaves next and takes the one that enters. heldSamples counts those entered since
    // construction or Reset, up to the ring's length.
    std::vector<std::vector<float>> delayLines;
    int ringPosition = 0;
    int heldSamples = 0;

    // Per block and sample: the held level, the automatic release length and its scale.
    std::vector<float> holdBuffer;
    std::vector<std::int64_t> releaseLengthBuffer;
    std::vector<std::int32_t> releaseScaleBuffer;
    DetectorShortcuts::ReleaseScaleTable releaseScaleTable;
    // The passes are those of the active instruction-set level, chosen here, not on the audio thread. The
    // hold-and-release chain (null where a test asks for its plain twin, the loop in holdAndRelease), its
    // room for the reciprocals and ratios of the release lengths, the lengths with them in one pass, and the
    // tracker and the chain in one loop.
    std::vector<double> holdAndReleaseScratch;
    const HoldAndRelease::Function* fastHoldAndRelease;
    const HoldAndRelease::LengthsFunction releaseLengthsForChain;
    const HoldAndRelease::TrackedFunction* holdWithTracker;

    // The look-ahead maximum from spans of lookAheadSamples: the levels of the open span so far (and zeros
    // past its end, never written) and their maximum, and the maxima from each position of the span before
    // to its end (and zeros past it).
    std::vector<float> openSpan;
    std::vector<float> closedSpanTail;
    float openSpanMax = 0.0f;
    int spanPosition = 0;

    EnvelopePass envelopePass;

    // The attack smoother, and the moving average of its output over averagingSamples - 1 values with the
    // slot written last of the window's ring.
    double smoothed = 0.0;
    std::vector<double> averagingWindow;
    int averagingSlot;
    double windowSum = 0.0; // the window's slots from 0 to averagingSlot, summed in that order
    double averagedEnvelope = 0.0;

    // The loudness of the peak signal over consecutive blocks of 0.6 s, from the sample after a block on.
    BlockMeanSquare loudnessBlocks;
    float rmsDb = 0.0f;
    bool rmsPending = true;

    PeriodTracker periodTracker;
    const ReleaseScales::Function releaseScalesOf;
    const ReleaseLengths::Function releaseLengthsOf;
    // The hold-and-release chain's state; its time is the block's copy of releaseTimeSamples, which the automatic
    // release hands back.
    HoldAndRelease::State held{ 0, 0, 0.0f, -std::numeric_limits<float>::infinity(), 0.0, 0.0 };

    LimiterGainPasses gainPasses;
    SuffixMaxima::Function spanTailPass;
};

} // namespace kolu
