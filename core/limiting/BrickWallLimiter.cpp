#include "limiting/BrickWallLimiter.h"

#include "limiting/DetectorShortcuts.h"
#include "limiting/ReleaseCurve.h"
#include "limiting/ReleaseLengths.h"
#include "limiting/ReleaseScales.h"
#include "simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolu
{

namespace
{
// The look-ahead maximum is kept over sub-blocks of 50 microseconds, grouped by twenty, so that
// each sample costs a constant amount of work instead of a scan of the whole look-ahead.
constexpr float subBlockMs = 0.05f;

// Levels past the end of the open span, always 0, that the pass working out a closed span's maxima
// may read, and maxima past the end of the closed span's that it may write (all 0, like the one past
// its end that the look-ahead maximum reads).
constexpr int spanTailReadPast = 32;
constexpr int spanTailWritePast = 16;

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
} // namespace

namespace
{
// One stretch of a delay line's ring: each slot hands out its sample, multiplied by the gain, and
// takes the next input sample. The output runs at or behind the input in the same buffer (the
// samples that only filled the line are not written out), so every input sample is read before
// its place is written; the ring is a buffer of its own. The gains are the single-precision ones
// the channel reports, so the product is rounded once, in single precision. The same loop is
// compiled for wider vectors where the processor has them; it rounds the same either way.
[[gnu::always_inline]] inline void passThroughRingLoop (float* __restrict ring, const float* input, float* output,
                                                        const float* __restrict gain, int count) noexcept
{
#if defined(__clang__)
#pragma clang loop vectorize(assume_safety)
#else
#pragma GCC ivdep
#endif
    for (int i = 0; i < count; ++i)
    {
        const float delayed = ring[i];
        ring[i] = input[i];
        output[i] = delayed * gain[i];
    }
}

// The block's gains in single precision, as every limited channel reports and applies them.
[[gnu::always_inline]] inline void singlePrecisionGainsLoop (const double* __restrict gain, float* __restrict out,
                                                             int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float> (gain[i]);
}

void passThroughRingPortable (float* ring, const float* input, float* output, const float* gain, int count) noexcept
{
    passThroughRingLoop (ring, input, output, gain, count);
}

void singlePrecisionGainsPortable (const double* gain, float* out, int count) noexcept
{
    singlePrecisionGainsLoop (gain, out, count);
}

#if defined(__x86_64__)
// The gains rounded to single precision with the peaks' squares added to the loudness blocks' lanes
// beside them, as singlePrecisionGainsBesideSquaresAvx2 below, on SSE2's pairs: the eight lanes are
// four pairs, chains of one addition per eight samples each.
void singlePrecisionGainsBesideSquaresSse2 (const double* gain, float* out, const float* peaks, double* lanes,
                                            int firstLane, int count) noexcept
{
    constexpr int laneCount = BlockMeanSquare::laneCount;
    static_assert (laneCount == 8, "four pairs of lanes");
    const auto one = [&] (int k) noexcept
    {
        const double peak = peaks[k];
        lanes[(firstLane + k) % laneCount] += peak * peak;
        out[k] = static_cast<float> (gain[k]);
    };
    int k = 0;
    for (; k < count && (firstLane + k) % laneCount != 0; ++k)
        one (k);
    __m128d lanes01 = _mm_loadu_pd (lanes), lanes23 = _mm_loadu_pd (lanes + 2), lanes45 = _mm_loadu_pd (lanes + 4),
            lanes67 = _mm_loadu_pd (lanes + 6);
    for (; k + laneCount <= count; k += laneCount)
    {
        const __m128 first = _mm_loadu_ps (peaks + k);
        const __m128 second = _mm_loadu_ps (peaks + k + 4);
        const __m128d peaks01 = _mm_cvtps_pd (first), peaks23 = _mm_cvtps_pd (_mm_movehl_ps (first, first));
        const __m128d peaks45 = _mm_cvtps_pd (second), peaks67 = _mm_cvtps_pd (_mm_movehl_ps (second, second));
        lanes01 = _mm_add_pd (lanes01, _mm_mul_pd (peaks01, peaks01));
        lanes23 = _mm_add_pd (lanes23, _mm_mul_pd (peaks23, peaks23));
        lanes45 = _mm_add_pd (lanes45, _mm_mul_pd (peaks45, peaks45));
        lanes67 = _mm_add_pd (lanes67, _mm_mul_pd (peaks67, peaks67));
        const __m128 low =
            _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (gain + k)), _mm_cvtpd_ps (_mm_loadu_pd (gain + k + 2)));
        const __m128 high =
            _mm_movelh_ps (_mm_cvtpd_ps (_mm_loadu_pd (gain + k + 4)), _mm_cvtpd_ps (_mm_loadu_pd (gain + k + 6)));
        _mm_storeu_ps (out + k, low);
        _mm_storeu_ps (out + k + 4, high);
    }
    _mm_storeu_pd (lanes, lanes01);
    _mm_storeu_pd (lanes + 2, lanes23);
    _mm_storeu_pd (lanes + 4, lanes45);
    _mm_storeu_pd (lanes + 6, lanes67);
    for (; k < count; ++k)
        one (k);
}

[[gnu::target ("avx2")]] void passThroughRingAvx2 (float* ring, const float* input, float* output, const float* gain,
                                                   int count) noexcept
{
    passThroughRingLoop (ring, input, output, gain, count);
}

[[gnu::target ("avx2")]] void singlePrecisionGainsAvx2 (const double* gain, float* out, int count) noexcept
{
    singlePrecisionGainsLoop (gain, out, count);
}

// The gains rounded to single precision, with the squares of the block's peaks added to the loudness
// blocks' lanes beside them: sample k's square goes to lane (firstLane + k) % 8, one sample after the
// other in each lane. The lanes are chains of one addition per eight samples, which alone leave the
// processor waiting; beside the rounding the two take about the time of the chains. No multiply-adds,
// so every square and sum rounds as in the loudness blocks' own pass.
[[gnu::target ("avx2")]] void singlePrecisionGainsBesideSquaresAvx2 (const double* gain, float* out, const float* peaks,
                                                                     double* lanes, int firstLane, int count) noexcept
{
    constexpr int laneCount = BlockMeanSquare::laneCount;
    static_assert (laneCount == 8, "two vectors of four lanes");
    const auto one = [&] (int k) noexcept
    {
        const double peak = peaks[k];
        lanes[(firstLane + k) % laneCount] += peak * peak;
        out[k] = static_cast<float> (gain[k]);
    };
    int k = 0;
    for (; k < count && (firstLane + k) % laneCount != 0; ++k)
        one (k);
    __m256d low = _mm256_loadu_pd (lanes), high = _mm256_loadu_pd (lanes + 4);
    for (; k + laneCount <= count; k += laneCount)
    {
        const __m256d first = _mm256_cvtps_pd (_mm_loadu_ps (peaks + k));
        const __m256d second = _mm256_cvtps_pd (_mm_loadu_ps (peaks + k + 4));
        low = _mm256_add_pd (low, _mm256_mul_pd (first, first));
        high = _mm256_add_pd (high, _mm256_mul_pd (second, second));
        _mm_storeu_ps (out + k, _mm256_cvtpd_ps (_mm256_loadu_pd (gain + k)));
        _mm_storeu_ps (out + k + 4, _mm256_cvtpd_ps (_mm256_loadu_pd (gain + k + 4)));
    }
    _mm256_storeu_pd (lanes, low);
    _mm256_storeu_pd (lanes + 4, high);
    for (; k < count; ++k)
        one (k);
}
#endif
} // namespace

BrickWallLimiter::GainPasses BrickWallLimiter::fastestGainPasses() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return { singlePrecisionGainsAvx2, passThroughRingAvx2, singlePrecisionGainsBesideSquaresAvx2 };
    return { singlePrecisionGainsPortable, passThroughRingPortable, singlePrecisionGainsBesideSquaresSse2 };
#else
    return { singlePrecisionGainsPortable, passThroughRingPortable, nullptr };
#endif
}

BrickWallLimiter::Sizes BrickWallLimiter::computeSizes (float rate, int blockSize, int channels, float lookAheadMs,
                                                        float averagingMs, int detectionOnlyChannels)
{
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

    // Whole groups of twenty sub-blocks: a groups in the queue plus the one being filled.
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

BrickWallLimiter::BrickWallLimiter (float rate, int blockSize, int channels, float lookAheadMs, float averagingMs,
                                    int detectionOnlyChannels)
    : BrickWallLimiter (computeSizes (rate, blockSize, channels, lookAheadMs, averagingMs, detectionOnlyChannels))
{
}

BrickWallLimiter::BrickWallLimiter (const Sizes& sizes)
    : sampleRate (sizes.sampleRate), maxBlockSize (sizes.maxBlockSize), numChannels (sizes.numChannels),
      numDetectionOnlyChannels (sizes.numDetectionOnlyChannels), lookAheadSamples (sizes.lookAheadSamples),
      subBlockSamples (sizes.subBlockSamples), groupCount (sizes.groupCount), averagingSamples (sizes.averagingSamples),
      attackCoefficient (sizes.attackCoefficient), attackResidual (sizes.attackResidual),
      peakBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 0.0f),
      periodBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 0.0f),
      gainBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 1.0),
      delayLines (static_cast<std::size_t> (sizes.numChannels - sizes.numDetectionOnlyChannels),
                  std::vector<float> (static_cast<std::size_t> (sizes.lookAheadSamples - 1))),
      holdBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 0.0f),
      releaseLengthBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 1),
      releaseScaleBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 1),
      holdAndReleaseScratch (2 * static_cast<std::size_t> (sizes.maxBlockSize), 1.0),
      fastHoldAndRelease (HoldAndRelease::fastest()), releaseLengthsForChain (HoldAndRelease::lengthsWithReciprocals()),
      besideTracker (HoldAndRelease::besideTracker()), spanLength (sizes.lookAheadSamples),
      openSpan (static_cast<std::size_t> (sizes.lookAheadSamples + spanTailReadPast), 0.0f),
      closedSpanTail (static_cast<std::size_t> (sizes.lookAheadSamples + spanTailWritePast), 0.0f),
      envelopePass (fastestEnvelopePass()), averagingWindow (static_cast<std::size_t> (sizes.averagingSamples), 0.0),
      averagingSlot (averagingSamples - 1), holdLevel (-std::numeric_limits<float>::infinity()),
      loudnessBlocks (rmsBlockLengthFor (sizes.sampleRate)), periodTracker (sizes.sampleRate),
      releaseScalesOf (ReleaseScales::fastest()), releaseLengthsOf (ReleaseLengths::fastest()),
      gainPasses (fastestGainPasses()), spanTailPass (fastestSpanTailPass())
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

    // The controls are read once, so the whole block sees one consistent set. A ceiling ramp is
    // taken over whole at the start: a request that arrives during the block waits for the next one
    // and is ramped there too.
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
    controls.releaseTime = releaseTimeSamples.load();

    if (peaks == nullptr)
        findPeaks (numSamples, samples);
    else if (peaks != peakBuffer.data())
        std::copy (peaks, peaks + numSamples, peakBuffer.begin());
    // The loudness blocks need the peaks before the gains only when one of them is handed out in
    // this block (it changes the release). Otherwise, once the delay lines have filled, the peaks'
    // squares are added beside the gains' rounding, where their chains of additions cost nothing.
    const bool loudnessBesideGains =
        gainPasses.singlePrecisionBesideSquares != nullptr && numChannels - numDetectionOnlyChannels > 0 &&
        heldSamples == lookAheadSamples - 1 && loudnessBlocks.handsOutNoBlockWithin (numSamples);
    if (!loudnessBesideGains)
        measureLoudness (numSamples);
    computeGains (numSamples, controls);
    const int written = applyGains (numSamples, samples, gains, loudnessBesideGains);

    // An immediate ceiling set while the block ran wins over the ramp's end.
    if (ramping)
    {
        auto expected = ceilingAtStart;
        ceilingDb.compare_exchange_strong (expected, requested);
    }
    if (controls.autoRelease)
        releaseTimeSamples = controls.releaseTime;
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
            // A value that is not a number or infinite would poison the envelope for good and
            // end all limiting after it; the detector ignores it (the audio path carries it on).
            // Written as comparisons and a choice, so that the loop runs on vectors.
            const bool finite = magnitude <= std::numeric_limits<float>::max();
            peaks[k] = finite && magnitude > std::abs (peaks[k]) ? value : peaks[k];
        }
    }
}

void BrickWallLimiter::computeGains (int numSamples, BlockControls& controls)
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
void BrickWallLimiter::computeGainsFor (int numSamples, BlockControls& controls)
{
    // The detector runs in passes over the block, each a straight loop over contiguous buffers whose
    // chain from sample to sample is only as long as its own state needs: the tracker's mean periods,
    // the automatic release lengths (no chain at all), hold and release (which never waits for the
    // envelope), the envelope (compensation, look-ahead maximum, smoother and moving average: the one
    // chain that waits for the sample before), each sample's gain worked out beside it. The threshold
    // of sample k is the block's threshold plus k ramp steps in every pass.
    const double threshold = controls.threshold;
    const double rampStep = controls.rampStep;
    if (!trackAndHoldTogether<CurveType> (numSamples, controls))
    {
        periodTracker.process (peakBuffer.data(), periodBuffer.data(), numSamples);
        std::int64_t longestLength = 0;
        if (controls.autoRelease)
            longestLength = computeReleaseLengths (numSamples, controls.reactivity);
        holdAndRelease<CurveType> (numSamples, threshold, rampStep, longestLength, controls);
    }
    (this->*envelopePass) (numSamples, threshold, rampStep);
    controls.threshold = threshold + numSamples * rampStep;
}

template <int CurveType>
bool BrickWallLimiter::trackAndHoldTogether (int numSamples, BlockControls& controls) noexcept
{
    // With automatic release and a steady threshold, where the processor runs the chain, the tracker's
    // band and the hold-and-release chain run in one loop, side by side.
    if (besideTracker == nullptr || fastHoldAndRelease == nullptr || !controls.autoRelease || controls.rampStep != 0.0)
        return false;
    computeReleaseScales (numSamples);
    auto state = chainState (controls);
    const HoldAndRelease::TrackedBlock block{ peakBuffer.data(),          releaseScaleBuffer.data(),
                                              controls.reactivity,        periodBuffer.data(),
                                              releaseLengthBuffer.data(), holdAndReleaseScratch.data(),
                                              holdBuffer.data(),          numSamples,
                                              controls.threshold };
    if (!besideTracker[CurveType](periodTracker, block, state))
        return false;
    keepChainState (state, controls);
    return true;
}

HoldAndRelease::State BrickWallLimiter::chainState (const BlockControls& controls) const noexcept
{
    return { releaseCounter, controls.releaseTime, releaseStartLevel, holdLevel, releaseRange, releaseCeiling };
}

void BrickWallLimiter::keepChainState (const HoldAndRelease::State& state, BlockControls& controls) noexcept
{
    releaseCounter = state.count;
    controls.releaseTime = state.time;
    releaseStartLevel = state.startLevel;
    holdLevel = state.hold;
    releaseRange = state.range;
    releaseCeiling = state.ceiling;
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
    // The automatic release length each sample asks for should it release: a sample at the recent
    // loudness releases over the most periods, a louder one over fewer; at least one sample, whole
    // samples, at most ReleaseLengths::longestSamples. First the scale of every sample (mostly a
    // lookup in the table), then the lengths in a loop of their own, which runs on vectors. Where
    // the hold-and-release chain runs, that loop also works out what the chain needs of the lengths
    // and the longest is returned; otherwise 0.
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
                                       BlockControls& controls)
{
    // Hold the highest level and release from it along the curve towards the threshold, writing the
    // held level of every sample. Nothing here depends on the envelope, so this chain runs on its own.
    if (fastHoldAndRelease != nullptr)
    {
        auto state = chainState (controls);
        const HoldAndRelease::Block block{ peakBuffer.data(),
                                           controls.autoRelease ? releaseLengthBuffer.data() : nullptr,
                                           holdAndReleaseScratch.data(),
                                           holdBuffer.data(),
                                           numSamples,
                                           threshold,
                                           rampStep,
                                           longestLength };
        if (fastHoldAndRelease[CurveType](block, state))
        {
            keepChainState (state, controls);
            return;
        }
    }

    const bool autoRelease = controls.autoRelease;
    const float* peaks = peakBuffer.data();
    const std::int64_t* lengths = releaseLengthBuffer.data();
    float* holds = holdBuffer.data();

    std::int64_t releaseCount = releaseCounter, releaseTime = controls.releaseTime;
    float startLevel = releaseStartLevel, hold = holdLevel;
    double range = releaseRange, rangeCeiling = releaseCeiling;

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
            if (autoRelease)
            {
                const std::int64_t newReleaseTime = lengths[k];
                if (newReleaseTime != releaseTime)
                {
                    // Keep the progress of a release under way when its length changes.
                    releaseCount = releaseTime == 0 ? 0
                                                    : static_cast<std::int64_t> (static_cast<double> (newReleaseTime) /
                                                                                 static_cast<double> (releaseTime) *
                                                                                 static_cast<double> (releaseCount));
                    releaseTime = newReleaseTime;
                }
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

    releaseCounter = releaseCount;
    controls.releaseTime = releaseTime;
    releaseStartLevel = startLevel;
    holdLevel = hold;
    releaseRange = range;
    releaseCeiling = rangeCeiling;
}

namespace
{
// What the envelope works with, for the steps four samples at a time.
struct EnvelopeFourSteps
{
    double alpha, keep, averagingScale, threshold;
};

// The envelope's state carried from sample to sample.
struct EnvelopeState
{
    double smooth, envelope, slotOrderSum;
    float spanMax;
    int position;
};

#if defined(__x86_64__)
// [0, 0, x0, x1]: the second step of the prefix sums over four values (the first is an alignment).
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d shiftedUpByTwo (__m256d x) noexcept
{
    return _mm256_permute2f128_pd (x, x, 0x08);
}

// The envelope of up to count samples, four at a time, as long as none of a four is lifted or raises
// the open span's maximum; returns how many samples it took (a multiple of four). Under that
// assumption the look-ahead maxima come straight from the span before, and the smoother and the
// moving average are closed forms over the four (the smoother's powers of keep, prefix sums of the
// average's changes), so that the chains from sample to sample take one step per four samples. The
// assumption is checked with the envelopes worked out here, which are the ones the samples before
// would have had; a four that breaks it is left untouched for the caller to take one by one. window
// points at the slot the first sample writes; each sample takes the value in the slot after its own
// out of the average. gains gets threshold / max (envelope, threshold) for every sample taken.
[[gnu::target ("avx2,fma,avx512f,avx512vl")]] int envelopeInFours (const float* holds, float* span,
                                                                   const float* spanTail, double* window, double* gains,
                                                                   int count, const EnvelopeFourSteps& steps,
                                                                   EnvelopeState& state) noexcept
{
    const __m256d alpha = _mm256_set1_pd (steps.alpha);
    const __m256d keep = _mm256_set1_pd (steps.keep);
    const double keepSquared = steps.keep * steps.keep;
    const __m256d keep2 = _mm256_set1_pd (keepSquared);
    const __m256d keepPowers =
        _mm256_setr_pd (steps.keep, keepSquared, keepSquared * steps.keep, keepSquared * keepSquared);
    const __m256d averagingScale = _mm256_set1_pd (steps.averagingScale);
    const __m256d threshold = _mm256_set1_pd (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);

    const __m256i zero = _mm256_setzero_si256();
    __m256d smooth = _mm256_set1_pd (state.smooth);
    __m256d envelope = _mm256_set1_pd (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (spanTail + position + 1));

        __m256d smoothed = _mm256_mul_pd (alpha, _mm256_cvtps_pd (maxima));
        smoothed = _mm256_fmadd_pd (
            keep, _mm256_castsi256_pd (_mm256_alignr_epi64 (_mm256_castpd_si256 (smoothed), zero, 3)), smoothed);
        smoothed = _mm256_fmadd_pd (keep2, shiftedUpByTwo (smoothed), smoothed);
        smoothed = _mm256_fmadd_pd (keepPowers, smooth, smoothed);

        __m256d changes = _mm256_mul_pd (_mm256_sub_pd (smoothed, _mm256_loadu_pd (window + done + 1)), averagingScale);
        changes =
            _mm256_add_pd (changes, _mm256_castsi256_pd (_mm256_alignr_epi64 (_mm256_castpd_si256 (changes), zero, 3)));
        changes = _mm256_add_pd (changes, shiftedUpByTwo (changes));
        const __m256d envelopes = _mm256_add_pd (envelope, changes);

        const __m256d before = _mm256_castsi256_pd (
            _mm256_alignr_epi64 (_mm256_castpd_si256 (envelopes), _mm256_castpd_si256 (envelope), 3));
        const __m256d wideLevels = _mm256_cvtps_pd (levels);
        const __mmask8 lifted = _mm256_mask_cmp_pd_mask (_mm256_cmp_pd_mask (wideLevels, threshold, _CMP_GT_OQ),
                                                         wideLevels, before, _CMP_GT_OQ);
        if ((lifted | _mm_cmp_ps_mask (levels, spanMax, _CMP_GT_OQ)) != 0) [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        _mm256_storeu_pd (window + done, smoothed);
        const __m128d pairs = _mm_add_pd (_mm256_castpd256_pd128 (smoothed), _mm256_extractf128_pd (smoothed, 1));
        slotOrderSum += _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        smooth = _mm256_permute4x64_pd (smoothed, 0xff);
        envelope = _mm256_permute4x64_pd (envelopes, 0xff);
        _mm256_storeu_pd (gains + done, _mm256_div_pd (threshold, _mm256_max_pd (threshold, envelopes)));
    }
    state.smooth = _mm256_cvtsd_f64 (smooth);
    state.envelope = _mm256_cvtsd_f64 (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}

// [0, x0, x1, x2] and [before3, x0, x1, x2] with AVX2's permutes and blends.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d shiftedUpByOne (__m256d x) noexcept
{
    return _mm256_blend_pd (_mm256_permute4x64_pd (x, 0x90), _mm256_setzero_pd(), 0x1);
}

[[gnu::target ("avx2"), gnu::always_inline]] inline __m256d shiftedInAfter (__m256d x, __m256d before) noexcept
{
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (before, x, 0x21), x, 0x5);
}

// envelopeInFours on AVX2 with FMA: the same operations in the same order (so the same values), its
// comparisons into vectors and their signs instead of mask registers.
[[gnu::target ("avx2,fma")]] int envelopeInFoursAvx2 (const float* holds, float* span, const float* spanTail,
                                                      double* window, double* gains, int count,
                                                      const EnvelopeFourSteps& steps, EnvelopeState& state) noexcept
{
    const __m256d alpha = _mm256_set1_pd (steps.alpha);
    const __m256d keep = _mm256_set1_pd (steps.keep);
    const double keepSquared = steps.keep * steps.keep;
    const __m256d keep2 = _mm256_set1_pd (keepSquared);
    const __m256d keepPowers =
        _mm256_setr_pd (steps.keep, keepSquared, keepSquared * steps.keep, keepSquared * keepSquared);
    const __m256d averagingScale = _mm256_set1_pd (steps.averagingScale);
    const __m256d threshold = _mm256_set1_pd (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);

    __m256d smooth = _mm256_set1_pd (state.smooth);
    __m256d envelope = _mm256_set1_pd (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (spanTail + position + 1));

        __m256d smoothed = _mm256_mul_pd (alpha, _mm256_cvtps_pd (maxima));
        smoothed = _mm256_fmadd_pd (keep, shiftedUpByOne (smoothed), smoothed);
        smoothed = _mm256_fmadd_pd (keep2, shiftedUpByTwo (smoothed), smoothed);
        smoothed = _mm256_fmadd_pd (keepPowers, smooth, smoothed);

        __m256d changes = _mm256_mul_pd (_mm256_sub_pd (smoothed, _mm256_loadu_pd (window + done + 1)), averagingScale);
        changes = _mm256_add_pd (changes, shiftedUpByOne (changes));
        changes = _mm256_add_pd (changes, shiftedUpByTwo (changes));
        const __m256d envelopes = _mm256_add_pd (envelope, changes);

        const __m256d before = shiftedInAfter (envelopes, envelope);
        const __m256d wideLevels = _mm256_cvtps_pd (levels);
        const __m256d lifted = _mm256_and_pd (_mm256_cmp_pd (wideLevels, threshold, _CMP_GT_OQ),
                                              _mm256_cmp_pd (wideLevels, before, _CMP_GT_OQ));
        if ((_mm256_movemask_pd (lifted) | _mm_movemask_ps (_mm_cmp_ps (levels, spanMax, _CMP_GT_OQ))) != 0)
            [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        _mm256_storeu_pd (window + done, smoothed);
        const __m128d pairs = _mm_add_pd (_mm256_castpd256_pd128 (smoothed), _mm256_extractf128_pd (smoothed, 1));
        slotOrderSum += _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        smooth = _mm256_permute4x64_pd (smoothed, 0xff);
        envelope = _mm256_permute4x64_pd (envelopes, 0xff);
        _mm256_storeu_pd (gains + done, _mm256_div_pd (threshold, _mm256_max_pd (threshold, envelopes)));
    }
    state.smooth = _mm256_cvtsd_f64 (smooth);
    state.envelope = _mm256_cvtsd_f64 (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}

// envelopeInFours on SSE2 alone, each four as two pairs: the same steps, with every product rounded
// before its sum (no fused multiply-adds), so the values are those of the pass for any processor to
// within the smoother's and the average's rounding, far below a single-precision step.
int envelopeInFoursSse2 (const float* holds, float* span, const float* spanTail, double* window, double* gains,
                         int count, const EnvelopeFourSteps& steps, EnvelopeState& state) noexcept
{
    const __m128d alpha = _mm_set1_pd (steps.alpha);
    const __m128d keep = _mm_set1_pd (steps.keep);
    const double keepSquared = steps.keep * steps.keep;
    const __m128d keep2 = _mm_set1_pd (keepSquared);
    const __m128d keepPowersLow = _mm_setr_pd (steps.keep, keepSquared);
    const __m128d keepPowersHigh = _mm_setr_pd (keepSquared * steps.keep, keepSquared * keepSquared);
    const __m128d averagingScale = _mm_set1_pd (steps.averagingScale);
    const __m128d threshold = _mm_set1_pd (steps.threshold);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 spanMax = _mm_set1_ps (state.spanMax);
    const __m128d zero = _mm_setzero_pd();

    __m128d smooth = _mm_set1_pd (state.smooth);
    __m128d envelope = _mm_set1_pd (state.envelope);
    double slotOrderSum = state.slotOrderSum;
    int position = state.position;
    int done = 0;
    for (; done + 4 <= count; done += 4)
    {
        const __m128 levels = _mm_and_ps (_mm_loadu_ps (holds + done), magnitudeMask);
        const __m128 maxima = _mm_max_ps (spanMax, _mm_loadu_ps (spanTail + position + 1));

        // Lanes 0 and 1 in low, 2 and 3 in high; shifted up by one: [0, low0] and [low1, high0].
        __m128d low = _mm_mul_pd (alpha, _mm_cvtps_pd (maxima));
        __m128d high = _mm_mul_pd (alpha, _mm_cvtps_pd (_mm_movehl_ps (maxima, maxima)));
        high = _mm_add_pd (_mm_mul_pd (keep, _mm_shuffle_pd (low, high, 1)), high);
        low = _mm_add_pd (_mm_mul_pd (keep, _mm_unpacklo_pd (zero, low)), low);
        high = _mm_add_pd (_mm_mul_pd (keep2, low), high);
        low = _mm_add_pd (_mm_mul_pd (keepPowersLow, smooth), low);
        high = _mm_add_pd (_mm_mul_pd (keepPowersHigh, smooth), high);

        __m128d changesLow = _mm_mul_pd (_mm_sub_pd (low, _mm_loadu_pd (window + done + 1)), averagingScale);
        __m128d changesHigh = _mm_mul_pd (_mm_sub_pd (high, _mm_loadu_pd (window + done + 3)), averagingScale);
        changesHigh = _mm_add_pd (changesHigh, _mm_shuffle_pd (changesLow, changesHigh, 1));
        changesLow = _mm_add_pd (changesLow, _mm_unpacklo_pd (zero, changesLow));
        changesHigh = _mm_add_pd (changesHigh, changesLow);
        const __m128d envelopesLow = _mm_add_pd (envelope, changesLow);
        const __m128d envelopesHigh = _mm_add_pd (envelope, changesHigh);

        const __m128d beforeLow = _mm_unpacklo_pd (envelope, envelopesLow);
        const __m128d beforeHigh = _mm_shuffle_pd (envelopesLow, envelopesHigh, 1);
        const __m128d levelsLow = _mm_cvtps_pd (levels);
        const __m128d levelsHigh = _mm_cvtps_pd (_mm_movehl_ps (levels, levels));
        const __m128d liftedLow = _mm_and_pd (_mm_cmpgt_pd (levelsLow, threshold), _mm_cmpgt_pd (levelsLow, beforeLow));
        const __m128d liftedHigh =
            _mm_and_pd (_mm_cmpgt_pd (levelsHigh, threshold), _mm_cmpgt_pd (levelsHigh, beforeHigh));
        if ((_mm_movemask_pd (_mm_or_pd (liftedLow, liftedHigh)) | _mm_movemask_ps (_mm_cmpgt_ps (levels, spanMax))) !=
            0) [[unlikely]]
            break;

        _mm_storeu_ps (span + position, levels);
        position += 4;
        _mm_storeu_pd (window + done, low);
        _mm_storeu_pd (window + done + 2, high);
        const __m128d pairs = _mm_add_pd (low, high);
        slotOrderSum += _mm_cvtsd_f64 (_mm_add_sd (pairs, _mm_unpackhi_pd (pairs, pairs)));
        smooth = _mm_unpackhi_pd (high, high);
        envelope = _mm_unpackhi_pd (envelopesHigh, envelopesHigh);
        _mm_storeu_pd (gains + done, _mm_div_pd (threshold, _mm_max_pd (threshold, envelopesLow)));
        _mm_storeu_pd (gains + done + 2, _mm_div_pd (threshold, _mm_max_pd (threshold, envelopesHigh)));
    }
    state.smooth = _mm_cvtsd_f64 (smooth);
    state.envelope = _mm_cvtsd_f64 (envelope);
    state.slotOrderSum = slotOrderSum;
    state.position = position;
    return done;
}
#endif
} // namespace

template <bool Fused, int FourAtATime, typename Output>
[[gnu::always_inline]] inline void BrickWallLimiter::followEnvelope (int numSamples, double threshold, double rampStep,
                                                                     Output output) noexcept
{
    // Turns the held levels into the averaged envelope of every sample and writes output (k, envelope)
    // into gainBuffer. The state stays in local variables, so the chains that carry from sample to
    // sample (smoother, moving average) stay in registers and overlap.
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
        // Lift a level above the threshold so that the smoothing below still reaches it within the
        // look-ahead. A level at or below the threshold needs no reduction and is not lifted: the
        // lift would carry it over the threshold and dent the gain of a signal that never reached
        // the ceiling. Nor does a level at or below the envelope change: its lift is then at most
        // zero, which the rounding to single precision takes away. Mostly one of the two holds, and
        // as a branch the rest of the sample need not wait for the envelope of the sample before.
        const float level = std::abs (holds[k]);
        const double e = level;
        float compensated = level;
        if (e > envelope && e > threshold + k * rampStep) [[unlikely]]
            compensated = static_cast<float> (std::max (e, (e - envelope * residual) * liftScale));

        // The look-ahead maximum over this sample and the lookAheadSamples - 1 before it. The stream is
        // cut into spans of lookAheadSamples; the window reaches back into the span before, whose
        // maxima from each position to its end were worked out when it closed, and holds the current
        // span up to here, whose running maximum is kept. So each sample costs two comparisons. Before
        // the first span closes, the span before is the silence before the start, so the maximum
        // never falls below 0 (the levels are never negative).
        float maximum = std::max (spanTail[position + 1], spanMax);
        // Mostly the newest level raises neither the span's running maximum nor the look-ahead maximum
        // (which is never below it). As branches (the empty volatile statement keeps the compiler from
        // turning them into selects), neither the smoother nor the next sample's maximum waits for the
        // level, and so for a lift, which waits for the envelope of the sample before.
        if (compensated > spanMax) [[unlikely]]
        {
            spanMax = compensated;
            maximum = std::max (maximum, compensated);
            asm volatile("");
        }
        span[position] = compensated;
        ++position;

        // With a fused multiply-add the chain from sample to sample is that one operation; the product
        // of the new level is worked out beside it.
        if constexpr (Fused)
            smooth = __builtin_fma (keep, smooth, alpha * static_cast<double> (maximum));
        else
            smooth = alpha * static_cast<double> (maximum) + keep * smooth;

        // Moving average over the newest windowLength - 1 smoothed values. The window's values are
        // also summed in slot order as they are written, so the sum is ready when the window is summed
        // afresh, instead of a long chain of additions at that moment.
        window[writeSlot] = smooth;
        slotOrderSum += smooth;
        const double oldest = window[oldestSlot];
        // Where multiply-adds are fused, the compiler would fuse this one too and so put the multiply on
        // the average's chain; the empty statement keeps the product apart (and rounded as without).
        double change = (smooth - oldest) * averagingScale;
        if constexpr (Fused)
            asm("" : "+x"(change));
        envelope += change;
        envelopes[k] = output (k, envelope);
        return oldest;
    };

    [[maybe_unused]] const EnvelopeFourSteps fourSteps{ alpha, keep, averagingScale, threshold };
    [[maybe_unused]] constexpr int samplesAfterLift = 64;

    // The samples go in runs within which neither the span closes nor the window's ring wraps, so
    // that a run is a straight loop; the sample that writes the ring's last slot goes on its own.
    for (int k = 0; k < numSamples;)
    {
        const int writeSlot = slot + 1 == windowLength ? 0 : slot + 1;
        if (writeSlot == 0)
            slotOrderSum = 0.0;
        const int run = std::min ({ numSamples - k, spanLength - position, windowLength - 1 - writeSlot });
        if (run > 0)
        {
            int i = 0;
#if defined(__x86_64__)
            if constexpr (FourAtATime != foursNone)
                while (run - i >= 4)
                {
                    EnvelopeState state{ smooth, envelope, slotOrderSum, spanMax, position };
                    if constexpr (FourAtATime == foursOnAvx512)
                        i += envelopeInFours (holds + k + i, span, spanTail, window + writeSlot + i, envelopes + k + i,
                                              run - i, fourSteps, state);
                    else if constexpr (FourAtATime == foursOnSse2)
                        i += envelopeInFoursSse2 (holds + k + i, span, spanTail, window + writeSlot + i,
                                                  envelopes + k + i, run - i, fourSteps, state);
                    else
                        i += envelopeInFoursAvx2 (holds + k + i, span, spanTail, window + writeSlot + i,
                                                  envelopes + k + i, run - i, fourSteps, state);
                    smooth = state.smooth;
                    envelope = state.envelope;
                    slotOrderSum = state.slotOrderSum;
                    position = state.position;
                    // Lifts come in stretches (a rising envelope), so after a four that is lifted a few
                    // more go one by one before the next try.
                    for (const int end = std::min (run, i + samplesAfterLift); run - i >= 4 && i < end; ++i)
                        step (k + i, writeSlot + i, writeSlot + i + 1);
                }
#endif
            for (; i < run; ++i)
                step (k + i, writeSlot + i, writeSlot + i + 1);
            k += run;
            slot = writeSlot + run - 1;
        }
        else
        {
            // The running sum gathers rounding errors over hours of audio; summing the window afresh
            // once per window length keeps a steady envelope exactly at its level.
            const double oldest = step (k, writeSlot, 0);
            envelope = (slotOrderSum - oldest) / averagingDivisor;
            envelopes[k] = output (k, envelope);
            ++k;
            slot = writeSlot;
        }
        if (position == spanLength)
        {
            closeSpan();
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

namespace
{
// The maxima of a closed span from each position to its end; past its end, 0. The span is taken
// in quarters side by side, so that four chains of comparisons overlap, and each quarter takes in
// the maximum of the quarters after it: on x86-64 from the start, after the quarters' maxima are
// found, instead of in a pass over its maxima at the end. The look-ahead is made of whole groups of
// twenty sub-blocks, so it divides into quarters.
void spanTailInFours (const float* span, float* tail, int spanLength) noexcept
{
    const int quarter = spanLength / 4;
#if defined(__x86_64__)
    // Each quarter four values at a time, from its end: the values past a whole number of fours one
    // by one, then per four the maxima to the end of the four (two comparisons with the four shifted,
    // zeros shifted in: the levels are never negative) and with the maximum of all after them, so
    // that a chain costs one comparison and one broadcast per four values instead of four comparisons.
    const int wholeFours = quarter - quarter % 4;
    // First each quarter's maximum, the quarters side by side; last[q] starts at the maximum of the quarters
    // after quarter q. The maximum is taken in any order: the levels are never negative nor NaN.
    float last[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    {
        __m128 maxima[4] = { _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps() };
        int j = 0;
        for (; j + 4 <= quarter; j += 4)
            for (int q = 0; q < 4; ++q)
                maxima[q] = _mm_max_ps (maxima[q], _mm_loadu_ps (span + q * quarter + j));
        float quarterMaxima[4];
        for (int q = 0; q < 4; ++q)
        {
            const __m128 two = _mm_max_ps (maxima[q], _mm_movehl_ps (maxima[q], maxima[q]));
            quarterMaxima[q] = _mm_cvtss_f32 (_mm_max_ss (two, _mm_shuffle_ps (two, two, 1)));
            for (int i = j; i < quarter; ++i)
                quarterMaxima[q] = std::max (quarterMaxima[q], span[q * quarter + i]);
        }
        last[2] = quarterMaxima[3];
        last[1] = std::max (last[2], quarterMaxima[2]);
        last[0] = std::max (last[1], quarterMaxima[1]);
    }
    for (int j = quarter - 1; j >= wholeFours; --j)
        for (int q = 0; q < 4; ++q)
        {
            last[q] = std::max (last[q], span[j + q * quarter]);
            tail[j + q * quarter] = last[q];
        }
    const auto takeFour = [] (const float* from, float* to, __m128 after) noexcept
    {
        __m128 maxima = _mm_loadu_ps (from);
        maxima = _mm_max_ps (maxima, _mm_castsi128_ps (_mm_srli_si128 (_mm_castps_si128 (maxima), 4)));
        maxima = _mm_max_ps (maxima, _mm_castsi128_ps (_mm_srli_si128 (_mm_castps_si128 (maxima), 8)));
        maxima = _mm_max_ps (maxima, after);
        _mm_storeu_ps (to, maxima);
        return _mm_shuffle_ps (maxima, maxima, 0);
    };
    __m128 after0 = _mm_set1_ps (last[0]), after1 = _mm_set1_ps (last[1]), after2 = _mm_set1_ps (last[2]),
           after3 = _mm_set1_ps (last[3]);
    for (int j = wholeFours - 4; j >= 0; j -= 4)
    {
        after0 = takeFour (span + j, tail + j, after0);
        after1 = takeFour (span + j + quarter, tail + j + quarter, after1);
        after2 = takeFour (span + j + 2 * quarter, tail + j + 2 * quarter, after2);
        after3 = takeFour (span + j + 3 * quarter, tail + j + 3 * quarter, after3);
    }
#else
    float tail0 = 0.0f, tail1 = 0.0f, tail2 = 0.0f, tail3 = 0.0f;
    for (int j = quarter - 1; j >= 0; --j)
    {
        tail0 = std::max (tail0, span[j]);
        tail1 = std::max (tail1, span[j + quarter]);
        tail2 = std::max (tail2, span[j + 2 * quarter]);
        tail3 = std::max (tail3, span[j + 3 * quarter]);
        tail[j] = tail0;
        tail[j + quarter] = tail1;
        tail[j + 2 * quarter] = tail2;
        tail[j + 3 * quarter] = tail3;
    }
    for (int q = 2; q >= 0; --q)
    {
        const float after = tail[(q + 1) * quarter];
        for (int j = q * quarter; j < (q + 1) * quarter; ++j)
            tail[j] = std::max (tail[j], after);
    }
#endif
}

#if defined(__x86_64__)
// spanTailInSixteensAvx2's way on SSE2's vectors of four, eight values at a time from the span's end: the
// maximum from a position to the end is the largest of the four levels from there and the maximum four
// positions on. The four levels' maxima come from the maxima of pairs (two overlapping loads) and the same
// maxima two positions on, half from these and half from the four after. The span is taken up to a whole
// number of eights, the levels past its end being 0: reads up to 12 levels and writes up to 7 maxima (all 0)
// past the span's end.
void spanTailInEightsSse2 (const float* span, float* tail, int spanLength) noexcept
{
    static_assert (spanTailReadPast >= 12 && spanTailWritePast >= 7, "room past the span for a whole eight");
    const int end = (spanLength + 7) / 8 * 8;
    const auto pairsAt = [span] (int j) noexcept
    { return _mm_max_ps (_mm_loadu_ps (span + j), _mm_loadu_ps (span + j + 1)); };
    __m128 pairsAfter = pairsAt (end);
    __m128 after = _mm_setzero_ps();
    for (int j = end - 8; j >= 0; j -= 8)
    {
        const __m128 pairsHigh = pairsAt (j + 4);
        const __m128 pairsLow = pairsAt (j);
        const __m128 high = _mm_max_ps (pairsHigh, _mm_shuffle_ps (pairsHigh, pairsAfter, 0x4e));
        const __m128 low = _mm_max_ps (pairsLow, _mm_shuffle_ps (pairsLow, pairsHigh, 0x4e));
        const __m128 highTail = _mm_max_ps (high, after);
        _mm_storeu_ps (tail + j + 4, highTail);
        after = _mm_max_ps (low, highTail);
        _mm_storeu_ps (tail + j, after);
        pairsAfter = pairsLow;
    }
}

// Per position of eight, the largest of the four levels from there.
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 maximaOfFour (const float* from) noexcept
{
    return _mm256_max_ps (_mm256_max_ps (_mm256_loadu_ps (from), _mm256_loadu_ps (from + 1)),
                          _mm256_max_ps (_mm256_loadu_ps (from + 2), _mm256_loadu_ps (from + 3)));
}

// Sixteen values at a time from the span's end, with no shuffles on the chain: the maximum from a
// position to the end is the largest of the eight levels from there and the maximum from eight
// positions on, so per sixteen values the chain costs one comparison. The eight levels' maxima come
// from four overlapping loads (each position's maximum over four levels) and the same maxima four
// positions on, half from these and half from the eight after. The span is taken up to a whole
// number of sixteens, the levels past its end being 0: reads up to spanTailReadPast levels and
// writes up to spanTailWritePast maxima (all 0) past the span's end.
[[gnu::target ("avx2")]] void spanTailInSixteensAvx2 (const float* span, float* tail, int spanLength) noexcept
{
    const int end = (spanLength + 15) / 16 * 16;
    __m256 fourAfter = maximaOfFour (span + end);
    __m256 after = _mm256_setzero_ps();
    for (int j = end - 16; j >= 0; j -= 16)
    {
        const __m256 fourHigh = maximaOfFour (span + j + 8);
        const __m256 fourLow = maximaOfFour (span + j);
        const __m256 eightHigh = _mm256_max_ps (fourHigh, _mm256_permute2f128_ps (fourHigh, fourAfter, 0x21));
        const __m256 eightLow = _mm256_max_ps (fourLow, _mm256_permute2f128_ps (fourLow, fourHigh, 0x21));
        _mm256_storeu_ps (tail + j + 8, _mm256_max_ps (eightHigh, after));
        after = _mm256_max_ps (_mm256_max_ps (eightLow, eightHigh), after);
        _mm256_storeu_ps (tail + j, after);
        fourAfter = fourLow;
    }
}
#endif
} // namespace

BrickWallLimiter::SpanTailPass BrickWallLimiter::fastestSpanTailPass() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx2))
        return spanTailInSixteensAvx2;
    return spanTailInEightsSse2;
#else
    return spanTailInFours;
#endif
}

BrickWallLimiter::SpanTailPass BrickWallLimiter::portableSpanTailPass() noexcept { return spanTailInFours; }

void BrickWallLimiter::closeSpan() noexcept { spanTailPass (openSpan.data(), closedSpanTail.data(), spanLength); }

template <bool Fused, int InFours>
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
            return followEnvelope<Fused, InFours> (numSamples, threshold, rampStep,
                                                   [threshold] (int, double envelope) noexcept
                                                   { return threshold / std::max (envelope, threshold); });
        return followEnvelope<Fused, foursNone> (numSamples, threshold, rampStep,
                                                 [threshold, rampStep] (int k, double envelope) noexcept
                                                 {
                                                     const double sampleThreshold = threshold + k * rampStep;
                                                     return sampleThreshold / std::max (envelope, sampleThreshold);
                                                 });
    }
    followEnvelope<Fused, foursNone> (numSamples, threshold, rampStep,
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
    computeGainsFromEnvelope<false> (numSamples, threshold, rampStep);
}

void BrickWallLimiter::envelopePassInFoursSse2 (int numSamples, double threshold, double rampStep) noexcept
{
#if defined(__x86_64__)
    computeGainsFromEnvelope<false, foursOnSse2> (numSamples, threshold, rampStep);
#else
    computeGainsFromEnvelope<false> (numSamples, threshold, rampStep);
#endif
}

#if defined(__x86_64__)
[[gnu::target ("avx2,fma")]] void BrickWallLimiter::envelopePassFused (int numSamples, double threshold,
                                                                       double rampStep) noexcept
{
    computeGainsFromEnvelope<true> (numSamples, threshold, rampStep);
}

[[gnu::target ("avx2,fma,avx512f,avx512vl")]] void
BrickWallLimiter::envelopePassInFours (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<true, foursOnAvx512> (numSamples, threshold, rampStep);
}

[[gnu::target ("avx2,fma")]] void BrickWallLimiter::envelopePassInFoursAvx2 (int numSamples, double threshold,
                                                                             double rampStep) noexcept
{
    computeGainsFromEnvelope<true, foursOnAvx2> (numSamples, threshold, rampStep);
}
#else
void BrickWallLimiter::envelopePassFused (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<false> (numSamples, threshold, rampStep);
}

void BrickWallLimiter::envelopePassInFours (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<false> (numSamples, threshold, rampStep);
}

void BrickWallLimiter::envelopePassInFoursAvx2 (int numSamples, double threshold, double rampStep) noexcept
{
    computeGainsFromEnvelope<false> (numSamples, threshold, rampStep);
}
#endif

BrickWallLimiter::EnvelopePass BrickWallLimiter::fastestEnvelopePass() noexcept
{
#if defined(__x86_64__)
    if (simd::isActive (simd::Level::avx512))
        return &BrickWallLimiter::envelopePassInFours;
    if (simd::isActive (simd::Level::avx2))
        return &BrickWallLimiter::envelopePassInFoursAvx2;
    return &BrickWallLimiter::envelopePassInFoursSse2;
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
                                           gainPasses.singlePrecisionBesideSquares (gainBuffer.data(), gains[0],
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
    releaseCounter = 0;
    releaseStartLevel = 0.0f;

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
