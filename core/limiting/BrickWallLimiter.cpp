#include "limiting/BrickWallLimiter.h"

#include "limiting/EnvelopeInFours.h"
#include "limiting/ReleaseCurve.h"
#include "simd/LevelChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kolu
{

namespace
{
// The look-ahead is rounded up to whole groups of twenty sub-blocks of 50 microseconds (the latency the
// owners report follows from it).
constexpr float subBlockMs = 0.05f;

// The attack smoother closes all but 1 / attackResidualInverse of a step within the look-ahead.
constexpr double attackResidualInverse = 10001.0;

// The gain aims this far below the ceiling, which leaves room for the smoothing's small overshoot.
constexpr double thresholdMarginDb = 0.05;

// Loudness estimate for the automatic release: blocks of the peak signal this long.
constexpr float rmsBlockSeconds = 0.6f;

// A sample at the recent loudness releases over this many periods, a louder one over fewer;
// before the first loudness estimate every release lasts startupReleasePeriods.
constexpr float releasePeriodsAtLoudness = 50.0f;
constexpr int startupReleasePeriods = 20;

float thresholdFromCeiling (double ceilingDecibels)
{
    const auto exponent = static_cast<float> ((ceilingDecibels - thresholdMarginDb) / 20.0);
    return static_cast<float> (std::pow (10.0, static_cast<double> (exponent)));
}

[[noreturn]] void refuse (const std::string& message) { throw std::invalid_argument (message); }

int rmsBlockLengthFor (float sampleRate)
{
    // Rounded up in single precision; the rate has been checked to be a positive number.
    const float samples = std::ceil (rmsBlockSeconds * sampleRate);
    if (!(samples <= static_cast<float> (1 << 30)))
        refuse ("The limiter's sample rate is too high for its loudness blocks");
    return std::max (1, static_cast<int> (samples));
}

BrickWallLimiterSizes sizesFor (float rate, int blockSize, int channels, float lookAheadMs, float averagingMs,
                                int detectionOnlyChannels)
{
    constexpr float MaximumLookAheadMs = BrickWallLimiter::MaximumLookAheadMs;
    constexpr float MaximumAveragingMs = BrickWallLimiter::MaximumAveragingMs;
    if (!std::isfinite (rate) || rate <= 0.0f)
        refuse ("The limiter's sample rate must be a positive number");
    if (blockSize < 1)
        refuse ("The limiter's maximum block size must be at least one sample");
    if (channels < 0)
        refuse ("The limiter's channel count cannot be negative");
    if (detectionOnlyChannels < 0 || detectionOnlyChannels > channels)
        refuse ("The limiter's detection-only channels must lie between none and all of its channels");
    if (!std::isfinite (lookAheadMs) || lookAheadMs <= 0.0f || lookAheadMs > MaximumLookAheadMs)
        refuse ("The limiter's look-ahead must lie between 0 and " + std::to_string ((int) MaximumLookAheadMs) + " ms");
    if (!std::isfinite (averagingMs) || averagingMs <= 0.0f || averagingMs > MaximumAveragingMs)
        refuse ("The limiter's averaging must lie between 0 and " + std::to_string ((int) MaximumAveragingMs) + " ms");

    const float samplesPerMs = rate / 1000.0f;
    const int subBlock = std::max (1, static_cast<int> (subBlockMs * samplesPerMs));
    const int rawLookAhead = static_cast<int> (lookAheadMs * samplesPerMs);
    if (rawLookAhead < 1)
        refuse ("The limiter's look-ahead must be at least one sample");

    const int averaging = static_cast<int> (samplesPerMs * averagingMs);
    if (averaging < 2)
        refuse ("The limiter's averaging must be at least two samples");

    const int groupLength = 20 * subBlock;
    const int groups = static_cast<int> (std::ceil (static_cast<double> (rawLookAhead) / groupLength) - 1.0);
    const int lookAhead = groupLength * (groups + 1);

    const double steps = lookAhead + 1.0;
    const double alpha = 1.0 - std::pow (10.0, -std::log10 (attackResidualInverse) / steps);
    const double residual = std::pow (1.0 - alpha, steps);

    return {
        rate, blockSize, channels, detectionOnlyChannels, lookAhead, subBlock, groups, averaging, alpha, residual
    };
}
} // namespace

BrickWallLimiter::BrickWallLimiter (float rate, int blockSize, int channels, float lookAheadMs, float averagingMs,
                                    int detectionOnlyChannels)
    : BrickWallLimiterSizes (sizesFor (rate, blockSize, channels, lookAheadMs, averagingMs, detectionOnlyChannels)),
      peakBuffer (static_cast<std::size_t> (maxBlockSize), 0.0f),
      periodBuffer (static_cast<std::size_t> (maxBlockSize), 0.0f),
      gainBuffer (static_cast<std::size_t> (maxBlockSize), 1.0),
      delayLines (static_cast<std::size_t> (numChannels - numDetectionOnlyChannels),
                  std::vector<float> (static_cast<std::size_t> (lookAheadSamples - 1))),
      holdBuffer (static_cast<std::size_t> (maxBlockSize), 0.0f),
      releaseLengthBuffer (static_cast<std::size_t> (maxBlockSize), 1),
      releaseScaleBuffer (static_cast<std::size_t> (maxBlockSize), 1),
      holdAndReleaseScratch (2 * static_cast<std::size_t> (maxBlockSize), 1.0),
      fastHoldAndRelease (HoldAndRelease::fastest()), releaseLengthsForChain (HoldAndRelease::lengthsWithReciprocals()),
      holdWithTracker (HoldAndRelease::withPeriodTracker()),
      openSpan (static_cast<std::size_t> (lookAheadSamples + SuffixMaxima::readPast), 0.0f),
      closedSpanTail (static_cast<std::size_t> (lookAheadSamples + SuffixMaxima::writePast), 0.0f),
      envelopePass (fastestEnvelopePass()), averagingWindow (static_cast<std::size_t> (averagingSamples), 0.0),
      averagingSlot (averagingSamples - 1), loudnessBlocks (rmsBlockLengthFor (sampleRate)), periodTracker (sampleRate),
      releaseScalesOf (ReleaseScales::fastest()), releaseLengthsOf (ReleaseLengths::fastest()),
      gainPasses (LimiterGainPasses::fastest()), spanTailPass (SuffixMaxima::fastest())
{
    // The detector's tables are made here, on the owner's thread, never on the audio thread's first block.
    DetectorShortcuts::logarithmTable();
}

void BrickWallLimiter::SetReleaseCurveType (int curveType)
{
    ReleaseCurve::checkType (curveType);
    releaseCurveType = curveType;
}

int BrickWallLimiter::ProcessBlock (int numSamples, float** samples, float** gains)
{
    return processBlock (numSamples, samples, nullptr, gains);
}

int BrickWallLimiter::ProcessBlockWithPeaks (int numSamples, float** samples, const float* peaks, float** gains)
{
    if (peaks == nullptr && numSamples > 0)
        throw std::invalid_argument ("The limiter was given no peaks for a block");
    return processBlock (numSamples, samples, peaks, gains);
}

int BrickWallLimiter::processBlock (int numSamples, float** samples, const float* peaks, float** gains)
{
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("The limiter was given a block of " + std::to_string (numSamples) +
                                     " samples; it takes at most " + std::to_string (maxBlockSize));

    // The controls are read once, so the whole block sees one consistent set. A ceiling ramp is taken over whole at the
    // start: a request that arrives during the block waits for the next one and is ramped there too.
    const double ceilingAtStart = ceilingDb.load();
    const double requested = requestedCeilingDb.exchange (std::numeric_limits<double>::quiet_NaN());
    const bool ramping = !std::isnan (requested);

    BlockControls controls{};
    controls.threshold = thresholdFromCeiling (ceilingAtStart);
    controls.rampStep =
        ramping && numSamples > 0 ? (thresholdFromCeiling (requested) - controls.threshold) / numSamples : 0.0;
    controls.curveType = releaseCurveType.load();
    controls.autoRelease = autoReleaseEnabled.load();
    controls.reactivity = autoReleaseReactivity.load();
    held.time = releaseTimeSamples.load();

    if (peaks == nullptr)
        findPeaks (numSamples, samples);
    else if (peaks != peakBuffer.data())
        std::copy (peaks, peaks + numSamples, peakBuffer.begin());
    // The loudness blocks need the peaks before the gains only when the block hands one out (it changes
    // the release); otherwise, once the delay lines have filled, the loop that rounds the gains adds them.
    const bool loudnessWithGains = gainPasses.singlePrecisionWithSquares != nullptr &&
                                   numChannels - numDetectionOnlyChannels > 0 && heldSamples == lookAheadSamples - 1 &&
                                   loudnessBlocks.handsOutNoBlockWithin (numSamples);
    if (!loudnessWithGains)
        measureLoudness (numSamples);
    computeGains (numSamples, controls);
    const int written = applyGains (numSamples, samples, gains, loudnessWithGains);

    // An immediate ceiling set while the block ran wins over the ramp's end.
    if (ramping)
    {
        auto expected = ceilingAtStart;
        ceilingDb.compare_exchange_strong (expected, requested);
    }
    if (controls.autoRelease)
        releaseTimeSamples = held.time;
    return written;
}

void BrickWallLimiter::findPeaks (int numSamples, float** samples) noexcept
{
    // Channel by channel over contiguous buffers; per sample the first channel still wins a tie.
    float* peaks = peakBuffer.data();
    std::fill (peaks, peaks + numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* channel = samples[c];
        for (int k = 0; k < numSamples; ++k)
        {
            const float value = channel[k];
            const float magnitude = std::abs (value);
            // A NaN or infinity would poison the envelope for good; the detector passes it over (the audio
            // path carries it on). Comparisons and a choice, so that the loop runs on vectors.
            const bool finite = magnitude <= std::numeric_limits<float>::max();
            peaks[k] = finite && magnitude > std::abs (peaks[k]) ? value : peaks[k];
        }
    }
}

void BrickWallLimiter::computeGains (int numSamples, const BlockControls& controls)
{
    // One loop per release curve, so that the curve is a formula in the loop rather than a choice.
    switch (controls.curveType)
    {
        case ReleaseCurve::linear:
            return computeGainsFor<ReleaseCurve::linear> (numSamples, controls);
        case ReleaseCurve::natural:
            return computeGainsFor<ReleaseCurve::natural> (numSamples, controls);
        case ReleaseCurve::transparent:
            return computeGainsFor<ReleaseCurve::transparent> (numSamples, controls);
        case ReleaseCurve::smooth:
            return computeGainsFor<ReleaseCurve::smooth> (numSamples, controls);
        default:
            return computeGainsFor<ReleaseCurve::pumping> (numSamples, controls);
    }
}

template <int CurveType>
void BrickWallLimiter::computeGainsFor (int numSamples, const BlockControls& controls)
{
    // Passes over the block, each a straight loop whose chain from sample to sample is only as long as its
    // own state needs: mean periods, release lengths, hold and release, then the envelope and the gains. The
    // threshold of sample k is the block's plus k ramp steps in every pass.
    const double threshold = controls.threshold;
    const double rampStep = controls.rampStep;
    if (!trackAndHoldTogether<CurveType> (numSamples, controls))
    {
        periodTracker.process (peakBuffer.data(), periodBuffer.data(), numSamples);
        std::int64_t longestLength = 0;
        if (controls.autoRelease)
            longestLength = computeReleaseLengths (numSamples, controls.reactivity);
        holdAndRelease<CurveType> (numSamples, threshold, rampStep, longestLength, controls.autoRelease);
    }
    (this->*envelopePass) (numSamples, threshold, rampStep);
}

template <int CurveType>
bool BrickWallLimiter::trackAndHoldTogether (int numSamples, const BlockControls& controls) noexcept
{
    // With automatic release and a steady threshold, the tracker and the hold-and-release chain share a loop.
    if (holdWithTracker == nullptr || fastHoldAndRelease == nullptr || !controls.autoRelease ||
        controls.rampStep != 0.0)
        return false;
    computeReleaseScales (numSamples);
    const HoldAndRelease::TrackedBlock block{ peakBuffer.data(),          releaseScaleBuffer.data(),
                                              controls.reactivity,        periodBuffer.data(),
                                              releaseLengthBuffer.data(), holdAndReleaseScratch.data(),
                                              holdBuffer.data(),          numSamples,
                                              controls.threshold };
    return holdWithTracker[CurveType](periodTracker, block, held);
}

void BrickWallLimiter::computeReleaseScales (int numSamples) noexcept
{
    std::int32_t* scales = releaseScaleBuffer.data();
    if (rmsPending)
        std::fill (scales, scales + numSamples, startupReleasePeriods);
    else
    {
        releaseScaleTable.setLoudness (rmsDb, releasePeriodsAtLoudness);
        releaseScalesOf (releaseScaleTable, peakBuffer.data(), scales, numSamples);
    }
}

std::int64_t BrickWallLimiter::computeReleaseLengths (int numSamples, float reactivity) noexcept
{
    // The automatic release length each sample asks for should it release, in whole samples from one to
    // ReleaseLengths::longestSamples: first the scales, then the lengths on vectors, with what the
    // hold-and-release chain needs of them where it runs (and the longest returned; otherwise 0).
    computeReleaseScales (numSamples);
    const std::int32_t* scales = releaseScaleBuffer.data();
    if (fastHoldAndRelease != nullptr && releaseLengthsForChain != nullptr)
        return releaseLengthsForChain (scales, periodBuffer.data(), reactivity, releaseLengthBuffer.data(),
                                       holdAndReleaseScratch.data(), numSamples);
    releaseLengthsOf (scales, periodBuffer.data(), releaseLengthBuffer.data(), numSamples, reactivity);
    return 0;
}

template <int CurveType>
void BrickWallLimiter::holdAndRelease (int numSamples, double threshold, double rampStep, std::int64_t longestLength,
                                       bool autoRelease)
{
    // Hold the highest level and release from it along the curve towards the threshold; the loop below is
    // the chain's plain twin, and takes the blocks the chain hands back.
    if (fastHoldAndRelease != nullptr)
    {
        const std::int64_t* lengths = autoRelease ? releaseLengthBuffer.data() : nullptr;
        const HoldAndRelease::Block block{ peakBuffer.data(), lengths,      holdAndReleaseScratch.data(),
                                           holdBuffer.data(), numSamples,   threshold,
                                           rampStep,          longestLength };
        if (fastHoldAndRelease[CurveType](block, held))
            return;
    }

    const float* peaks = peakBuffer.data();
    const std::int64_t* lengths = releaseLengthBuffer.data();
    float* holds = holdBuffer.data();
    auto [releaseCount, releaseTime, startLevel, hold, range, rangeCeiling] = held;
    for (int k = 0; k < numSamples; ++k)
    {
        const float v = std::abs (peaks[k]);
        if (v > hold)
        {
            hold = v;
            releaseCount = 0;
            startLevel = 0.0f;
        }
        else
        {
            const double sampleThreshold = threshold + k * rampStep;
            if (startLevel == 0.0f || rangeCeiling != sampleThreshold)
            {
                startLevel = v;
                rangeCeiling = sampleThreshold;
                range = static_cast<double> (v) - sampleThreshold;
            }
            // Keep the progress of a release under way when its automatic length changes.
            if (autoRelease && lengths[k] != releaseTime)
            {
                releaseCount = releaseTime == 0 ? 0
                                                : static_cast<std::int64_t> (static_cast<double> (lengths[k]) /
                                                                             static_cast<double> (releaseTime) *
                                                                             static_cast<double> (releaseCount));
                releaseTime = lengths[k];
            }
            // No release time means an instantaneous release.
            const double share =
                releaseTime > 0
                    ? ReleaseCurve::evaluate (CurveType, std::max (0.0, static_cast<double> (releaseCount) /
                                                                            static_cast<double> (releaseTime)))
                    : 0.0;
            hold = static_cast<float> (share * range + rangeCeiling);
            ++releaseCount;
        }
        holds[k] = hold;
    }
    held = { releaseCount, releaseTime, startLevel, hold, range, rangeCeiling };
}

template <bool Fused, auto FourAtATime, typename Output>
[[gnu::always_inline]] inline void BrickWallLimiter::followEnvelope (int numSamples, double threshold, double rampStep,
                                                                     Output output) noexcept
{
    // The held levels into the averaged envelope, output (k, envelope) into gainBuffer. The state stays in
    // locals, so the smoother's and the average's chains stay in registers and overlap.
    const double alpha = attackCoefficient;
    const double keep = 1.0 - alpha;
    const double residual = attackResidual;
    const double liftScale = 1.0 / (1.0 - residual);
    const double averagingDivisor = averagingSamples - 1;
    const double averagingScale = 1.0 / averagingDivisor;
    const int windowLength = averagingSamples;
    const float* holds = holdBuffer.data();
    float* span = openSpan.data();
    const float* spanTail = closedSpanTail.data();
    double* window = averagingWindow.data();
    double* envelopes = gainBuffer.data();

    float spanMax = openSpanMax;
    int position = spanPosition;
    double smooth = smoothed, envelope = averagedEnvelope;
    int slot = averagingSlot;
    double slotOrderSum = windowSum;

    // One sample: writes the smoothed value into the window's slot writeSlot, takes the one in
    // oldestSlot out of the moving average and returns it.
    const auto step = [&](int k, int writeSlot, int oldestSlot) __attribute__ ((always_inline))
    {
        // Lift a level above the threshold so that the smoothing still reaches it within the look-ahead.
        // A level at or below the threshold is not lifted (the lift would dent the gain of a signal that
        // never reached the ceiling), nor one at or below the envelope (its lift rounds away). As a branch,
        // the rest of the sample need not wait for the envelope of the sample before.
        const float level = std::abs (holds[k]);
        const double e = level;
        float compensated = level;
        if (e > envelope && e > threshold + k * rampStep) [[unlikely]]
            compensated = static_cast<float> (std::max (e, (e - envelope * residual) * liftScale));

        // The look-ahead maximum over this sample and the lookAheadSamples - 1 before it: the maximum from
        // here to the end of the span before (worked out when it closed) and the open span's running
        // maximum, two comparisons. Before the first span closes the span before is silence (0).
        float maximum = std::max (spanTail[position + 1], spanMax);
        // Mostly the newest level raises neither maximum. As a branch (the empty volatile statement keeps it
        // from becoming a select), neither the smoother nor the next maximum waits for a lift.
        if (compensated > spanMax) [[unlikely]]
        {
            spanMax = compensated;
            maximum = std::max (maximum, compensated);
            asm volatile("");
        }
        span[position] = compensated;
        ++position;

        // Fused, the chain from sample to sample is one operation; the new level's product runs alongside it.
        if constexpr (Fused)
            smooth = __builtin_fma (keep, smooth, alpha * static_cast<double> (maximum));
        else
            smooth = alpha * static_cast<double> (maximum) + keep * smooth;

        // Moving average over the newest windowLength - 1 smoothed values; the window is also summed in slot
        // order as it is written, ready for when the average is summed afresh.
        window[writeSlot] = smooth;
        slotOrderSum += smooth;
        const double oldest = window[oldestSlot];
        // The empty statement keeps the compiler from fusing this product onto the average's chain.
        double change = (smooth - oldest) * averagingScale;
        if constexpr (Fused)
            asm("" : "+x"(change));
        envelope += change;
        envelopes[k] = output (k, envelope);
        return oldest;
    };

    [[maybe_unused]] const EnvelopeInFours::Steps fourSteps{ alpha, keep, averagingScale, threshold };
    [[maybe_unused]] constexpr int samplesAfterLift = 64;

    // Runs within which neither the span closes nor the window's ring wraps; the ring's last slot alone.
    for (int k = 0; k < numSamples;)
    {
        const int writeSlot = slot + 1 == windowLength ? 0 : slot + 1;
        if (writeSlot == 0)
            slotOrderSum = 0.0;
        const int run = std::min ({ numSamples - k, lookAheadSamples - position, windowLength - 1 - writeSlot });
        if (run > 0)
        {
            int i = 0;
            if constexpr (!std::is_null_pointer_v<decltype (FourAtATime)>)
                while (run - i >= 4)
                {
                    EnvelopeInFours::State state{ smooth, envelope, slotOrderSum, spanMax, position };
                    i += FourAtATime (holds + k + i, span, spanTail, window + writeSlot + i, envelopes + k + i, run - i,
                                      fourSteps, state);
                    smooth = state.smooth;
                    envelope = state.envelope;
                    slotOrderSum = state.slotOrderSum;
                    position = state.position;
                    // Lifts come in stretches (a rising envelope): a few more one by one before the next try.
                    for (const int end = std::min (run, i + samplesAfterLift); run - i >= 4 && i < end; ++i)
                        step (k + i, writeSlot + i, writeSlot + i + 1);
                }
            for (; i < run; ++i)
                step (k + i, writeSlot + i, writeSlot + i + 1);
            k += run;
            slot = writeSlot + run - 1;
        }
        else
        {
            // Summed afresh once per window, so that rounding errors never gather and a steady envelope
            // stays exactly at its level.
            const double oldest = step (k, writeSlot, 0);
            envelope = (slotOrderSum - oldest) / averagingDivisor;
            envelopes[k] = output (k, envelope);
            ++k;
            slot = writeSlot;
        }
        if (position == lookAheadSamples)
        {
            spanTailPass (openSpan.data(), closedSpanTail.data(), lookAheadSamples);
            spanMax = 0.0f;
            position = 0;
        }
    }

    openSpanMax = spanMax;
    spanPosition = position;
    smoothed = smooth;
    averagedEnvelope = envelope;
    averagingSlot = slot;
    windowSum = slotOrderSum;
}

template <bool Fused, auto FourAtATime>
[[gnu::always_inline]] inline void BrickWallLimiter::computeGainsFromEnvelope (int numSamples, double threshold,
                                                                               double rampStep) noexcept
{
    // min (1, threshold / max (envelope, 0)) for every sample. With a threshold that is a positive number,
    // that is threshold / max (envelope, threshold): exactly 1 while nothing is reduced, and without a
    // branch. It is worked out as each envelope value is, where the divider would otherwise stand idle,
    // instead of in a pass of its own that waits for the divider.
    const double last = threshold + numSamples * rampStep;
    constexpr double smallest = 1.0e-30, largest = 1.0e30;
    if (std::min (threshold, last) > smallest && std::max (threshold, last) < largest)
    {
        // Without a ramp every sample's threshold is the block's, and the loop need not work it out.
        if (rampStep == 0.0)
            return followEnvelope<Fused, FourAtATime> (numSamples, threshold, rampStep,
                                                       [threshold] (int, double envelope) noexcept
                                                       { return threshold / std::max (envelope, threshold); });
        return followEnvelope<Fused, nullptr> (numSamples, threshold, rampStep,
                                               [threshold, rampStep] (int k, double envelope) noexcept
                                               {
                                                   const double sampleThreshold = threshold + k * rampStep;
                                                   return sampleThreshold / std::max (envelope, sampleThreshold);
                                               });
    }
    followEnvelope<Fused, nullptr> (numSamples, threshold, rampStep,
                                    [] (int, double envelope) noexcept { return envelope; });
    double* gains = gainBuffer.data();
    for (int k = 0; k < numSamples; ++k)
    {
        const double sampleThreshold = threshold + k * rampStep;
        gains[k] = gains[k] <= sampleThreshold ? 1.0 : sampleThreshold / gains[k];
    }
}

void BrickWallLimiter::envelopePassPortable (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<false, nullptr> (numSamples, threshold, rampStep);
}

#if defined(__x86_64__)
// Four at a time without fused multiply-adds, with fused ones one at a time, and four at a time with them; each
// flattened, so that the level's moves of the fours (EnvelopeInFours.h) are taken in.
[[gnu::flatten]] void BrickWallLimiter::envelopePassInFoursSse2 (int numSamples, double threshold,
                                                                 double rampStep) noexcept
{
    computeGainsFromEnvelope<false, &EnvelopeInFours::run<EnvelopeInFours::Sse2>> (numSamples, threshold, rampStep);
}

[[gnu::target ("avx2,fma")]] void BrickWallLimiter::envelopePassFusedAvx2 (int numSamples, double threshold,
                                                                           double rampStep) noexcept
{
    computeGainsFromEnvelope<true, nullptr> (numSamples, threshold, rampStep);
}

[[gnu::target ("avx2,fma"), gnu::flatten]] void
BrickWallLimiter::envelopePassInFoursAvx2 (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<true, &EnvelopeInFours::run<EnvelopeInFours::Avx2>> (numSamples, threshold, rampStep);
}

[[gnu::target ("avx2,fma,avx512f,avx512vl"), gnu::flatten]] void
BrickWallLimiter::envelopePassInFoursAvx512 (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<true, &EnvelopeInFours::run<EnvelopeInFours::Avx512>> (numSamples, threshold, rampStep);
}
#endif

BrickWallLimiter::EnvelopePass BrickWallLimiter::fastestEnvelopePass() noexcept
{
#if defined(__x86_64__)
    return simd::fastestOf<EnvelopePass> (&BrickWallLimiter::envelopePassInFoursSse2,
                                          &BrickWallLimiter::envelopePassInFoursAvx2,
                                          &BrickWallLimiter::envelopePassInFoursAvx512);
#else
    return &BrickWallLimiter::envelopePassPortable;
#endif
}

int BrickWallLimiter::applyGains (int numSamples, float** samples, float** gains, bool withLoudness) noexcept
{
    // Every sample leaves lookAheadSamples - 1 samples after it entered, with the gain computed when
    // it leaves; until the look-ahead has filled after construction or Reset nothing leaves. The
    // line is a ring of exactly that length: the slot a sample leaves is the one the next enters.
    const int delay = lookAheadSamples - 1;
    const int filling = std::min (numSamples, delay - heldSamples);
    const int numOut = numSamples - filling;
    const int numLimited = numChannels - numDetectionOnlyChannels;

    // Every limited channel gets the same gains: they are rounded to single precision once, into the
    // first channel's gains, which every channel applies and the others copy where they are asked for.
    const float* const gain = numLimited > 0 ? gains[0] : nullptr;
    if (withLoudness)
        loudnessBlocks.addWithinBlock (numSamples,
                                       [this, gains, numSamples] (double* lanes, int firstLane) noexcept
                                       {
                                           gainPasses.singlePrecisionWithSquares (gainBuffer.data(), gains[0],
                                                                                  peakBuffer.data(), lanes, firstLane,
                                                                                  numSamples);
                                       });
    else if (numLimited > 0)
        gainPasses.singlePrecision (gainBuffer.data() + filling, gains[0], numOut);

    for (int c = 0; c < numLimited; ++c)
    {
        float* ring = delayLines[(std::size_t) c].data();
        float* block = samples[c];
        int position = ringPosition;
        for (int k = 0; k < numSamples;)
        {
            const int count = std::min (numSamples - k, delay - position);
            // The part of the stretch that only fills the line, then the part that passes through.
            const int stored = std::clamp (filling - k, 0, count);
            std::copy (block + k, block + k + stored, ring + position);
            if (stored < count)
            {
                const int out = k + stored - filling;
                gainPasses.ring (ring + position + stored, block + k + stored, block + out, gain + out, count - stored);
            }
            k += count;
            position += count;
            if (position == delay)
                position = 0;
        }
        if (c > 0 && gains[c] != nullptr)
            std::copy (gain, gain + numOut, gains[c]);
    }
    ringPosition = static_cast<int> ((static_cast<long long> (ringPosition) + numSamples) % delay);
    heldSamples = std::min (delay, heldSamples + numSamples);
    return numChannels > 0 ? numOut : numSamples;
}

void BrickWallLimiter::measureLoudness (int numSamples) noexcept
{
    loudnessBlocks.add (peakBuffer.data(), numSamples,
                        [this] (double meanSquare) noexcept
                        {
                            rmsPending = false;
                            rmsDb = static_cast<float> (20.0 * std::log10 (std::sqrt (meanSquare)));
                        });
}

void BrickWallLimiter::Reset()
{
    periodTracker.reset();
    held.count = 0;
    held.startLevel = 0.0f;

    loudnessBlocks.reset();
    rmsDb = 0.0f;
    rmsPending = true;

    heldSamples = 0;
    ringPosition = 0;
    std::fill (closedSpanTail.begin(), closedSpanTail.end(), 0.0f);
    openSpanMax = 0.0f;
    spanPosition = 0;
    smoothed = 0.0;
    std::fill (averagingWindow.begin(), averagingWindow.end(), 0.0);
    windowSum = 0.0;
    averagedEnvelope = 0.0;
}

} // namespace kolu
