#include "limiting/PreviousBrickWallLimiter.h"

#include "limiting/ReleaseCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace kolu::test
{

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

// The look-ahead maximum is kept over sub-blocks of 50 microseconds, grouped by twenty, so that
// each sample costs a constant amount of work instead of a scan of the whole look-ahead.
constexpr float subBlockMs = 0.05f;

// The attack smoother closes all but 1 / attackResidualInverse of a step within the look-ahead.
constexpr double attackResidualInverse = 10001.0;

// The gain aims this far below the ceiling, which leaves room for the smoothing's small overshoot.
constexpr double thresholdMarginDb = 0.05;

// Loudness estimate for the automatic release: blocks of the peak signal this long.
constexpr float rmsBlockSeconds = 0.6f;

// Period tracker: a band around the dominant frequency, whose slow side is a 20 Hz one-pole,
// starting at 1 kHz and never below 20 Hz; the measured period is smoothed over 5 ms.
constexpr double slowTrackerHz = 20.0;
constexpr float initialTrackerHz = 1000.0f;
constexpr float minimumTrackerHz = 20.0f;
constexpr float periodSmoothingSeconds = 0.005f;

// A sample at the recent loudness releases over this many periods, a louder one over fewer;
// before the first loudness estimate every release lasts startupReleasePeriods.
constexpr float releasePeriodsAtLoudness = 50.0f;
constexpr int startupReleasePeriods = 20;

// Longest automatic release in samples, so that an absurd reactivity cannot overflow the counter.
constexpr double longestReleaseSamples = 1.0e15;

float thresholdFromCeiling (double ceilingDecibels)
{
    const auto exponent = static_cast<float> ((ceilingDecibels - thresholdMarginDb) / 20.0);
    return static_cast<float> (std::pow (10.0, static_cast<double> (exponent)));
}

[[noreturn]] void refuse (const std::string& message) { throw std::invalid_argument (message); }
} // namespace

PreviousBrickWallLimiter::Sizes PreviousBrickWallLimiter::computeSizes (float rate, int blockSize, int channels,
                                                                        float lookAheadMs, float averagingMs)
{
    if (!std::isfinite (rate) || rate <= 0.0f)
        refuse ("The limiter's sample rate must be a positive number");
    if (blockSize < 1)
        refuse ("The limiter's maximum block size must be at least one sample");
    if (channels < 0)
        refuse ("The limiter's channel count cannot be negative");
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

    return { rate, blockSize, channels, lookAhead, subBlock, groups, averaging, alpha, residual };
}

PreviousBrickWallLimiter::PreviousBrickWallLimiter (float rate, int blockSize, int channels, float lookAheadMs,
                                                    float averagingMs)
    : PreviousBrickWallLimiter (computeSizes (rate, blockSize, channels, lookAheadMs, averagingMs))
{
}

PreviousBrickWallLimiter::PreviousBrickWallLimiter (const Sizes& sizes)
    : sampleRate (sizes.sampleRate), maxBlockSize (sizes.maxBlockSize), numChannels (sizes.numChannels),
      lookAheadSamples (sizes.lookAheadSamples), subBlockSamples (sizes.subBlockSamples), groupCount (sizes.groupCount),
      averagingSamples (sizes.averagingSamples), attackCoefficient (sizes.attackCoefficient),
      attackResidual (sizes.attackResidual), peakBuffer (static_cast<std::size_t> (sizes.maxBlockSize), 0.0f),
      compensatedDelay (lookAheadSamples - subBlockSamples), groupMaxima (groupCount),
      subBlockMaxima (subBlocksPerGroup * groupCount), olderSubBlockMaxima (olderSubBlockCount),
      recentValues (subBlockSamples), currentGroupMax (minusInfinity), currentSubBlockMax (minusInfinity),
      groupMaximaMax (minusInfinity), olderSubBlockMax (minusInfinity), recentMax (minusInfinity),
      subBlockCountdown (subBlockSamples), groupCountdown (subBlocksPerGroup * subBlockSamples),
      smoothedHistory (lookAheadSamples), averagingWindow (averagingSamples),
      holdLevel (-std::numeric_limits<float>::infinity()), rmsBlockProcessor (rmsBlockSeconds, sizes.sampleRate, 1),
      trackerSmoothing (static_cast<float> (std::exp (-2.0 * std::numbers::pi * slowTrackerHz / sizes.sampleRate))),
      periodSmoothing (std::exp (-1.0f / (sizes.sampleRate * periodSmoothingSeconds))),
      trackerFrequency (initialTrackerHz)
{
    channelDelays.reserve (static_cast<std::size_t> (numChannels));
    for (int c = 0; c < numChannels; ++c)
        channelDelays.push_back (std::make_unique<FixedQueue<double>> (lookAheadSamples));

    refill (compensatedDelay, 0.0);
    refill (groupMaxima, minusInfinity);
    refill (subBlockMaxima, minusInfinity);
    refill (olderSubBlockMaxima, minusInfinity);
    refill (recentValues, minusInfinity);
    refill (smoothedHistory, 0.0);
    refill (averagingWindow, 0.0);

    peakChannels[0] = peakBuffer.data();
    rmsBlockProcessor.AddListener ([this] (int n, float** block) { CalculateRms (n, block); });
}

void PreviousBrickWallLimiter::SetReleaseCurveType (int curveType)
{
    ReleaseCurve::checkType (curveType);
    releaseCurveType = curveType;
}

int PreviousBrickWallLimiter::ProcessBlock (int numSamples, float** samples, float** gains)
{
    // Everything that can be refused is checked before the first sample is touched, so a bad
    // request never leaves a half-limited block behind.
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("The limiter was given a block of " + std::to_string (numSamples) +
                                     " samples; it takes at most " + std::to_string (maxBlockSize));
    const int curveType = releaseCurveType.load();
    ReleaseCurve::checkType (curveType);

    const bool autoRelease = autoReleaseEnabled.load();
    const float reactivity = autoReleaseReactivity.load();
    std::int64_t releaseTime = releaseTimeSamples.load();

    findPeaks (numSamples, samples);
    rmsBlockProcessor.ProcessBlock (numSamples, peakChannels);

    double threshold = thresholdFromCeiling (ceilingDb.load());
    double rampStep = 0.0;
    if (ceilingChangePending.load() && numSamples > 0)
        rampStep = (thresholdFromCeiling (targetCeilingDb.load()) - threshold) / numSamples;

    const double alpha = attackCoefficient;
    const double residual = attackResidual;
    const double averagingDivisor = averagingSamples - 1;
    const double averagingScale = 1.0 / averagingDivisor;
    int missing = 0;

    for (int k = 0; k < numSamples; ++k)
    {
        for (int c = 0; c < numChannels; ++c)
            channelDelays[(std::size_t) c]->push (static_cast<double> (samples[c][k]));

        const float x = peakBuffer[(std::size_t) k];
        trackPeriod (x);

        const float v = std::abs (x);
        peakBuffer[(std::size_t) k] = v;
        updateReleaseScale (v);
        holdAndRelease (v, threshold, curveType, autoRelease, reactivity, releaseTime);

        // Lift a level above the threshold so that the smoothing below still reaches it within the
        // look-ahead. A level at or below the threshold needs no reduction and is not lifted: the
        // lift would carry it over the threshold and dent the gain of a signal that never reached
        // the ceiling.
        const double e = std::abs (holdLevel);
        const double delayedCompensated = compensatedDelay.pop();
        const double compensated =
            e > threshold ? static_cast<float> (std::max (e, (e - averagedEnvelope * residual) / (1.0 - residual)))
                          : static_cast<float> (e);
        compensatedDelay.push (compensated);

        const double maximum = lookAheadMaximum (delayedCompensated, compensated);

        const double smoothed =
            alpha * static_cast<double> (static_cast<float> (maximum)) + (1.0 - alpha) * smoothedHistory.back();
        smoothedHistory.pop();
        smoothedHistory.push (smoothed);

        averagingWindow.pop();
        averagingWindow.push (smoothed);
        const int oldestSlot =
            averagingWindow.readIndex + 1 == averagingWindow.capacity ? 0 : averagingWindow.readIndex + 1;
        const double oldest = averagingWindow.buffer[(std::size_t) oldestSlot];
        averagedEnvelope += (smoothed - oldest) * averagingScale;

        // The running sum gathers rounding errors over hours of audio; summing the window afresh
        // once per window length keeps a steady envelope exactly at its level.
        if (oldestSlot == 0)
            averagedEnvelope = (sumOf (averagingWindow) - oldest) / averagingDivisor;

        // min (1, threshold / max (envelope, 0)), without the division while nothing is reduced.
        const double gain = averagedEnvelope <= threshold ? 1.0 : threshold / averagedEnvelope;

        if (numChannels > 0 && channelDelays[0]->count < lookAheadSamples)
        {
            ++missing;
        }
        else
        {
            const int out = k - missing;
            for (int c = 0; c < numChannels; ++c)
            {
                const double y = channelDelays[(std::size_t) c]->pop();
                samples[c][out] = static_cast<float> (y * gain);
                gains[c][out] = static_cast<float> (gain);
            }
        }

        threshold += rampStep;
    }

    if (ceilingChangePending.exchange (false))
        ceilingDb = targetCeilingDb.load();
    if (autoRelease)
        releaseTimeSamples = releaseTime;

    return numSamples - missing;
}

void PreviousBrickWallLimiter::findPeaks (int numSamples, float** samples)
{
    for (int k = 0; k < numSamples; ++k)
    {
        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float value = samples[c][k];
            // A value that is not a number or infinite would poison the envelope for good and
            // end all limiting after it; the detector ignores it (the audio path carries it on).
            if (std::isfinite (value) && std::abs (value) > std::abs (peak))
                peak = value;
        }
        peakBuffer[(std::size_t) k] = peak;
    }
}

void PreviousBrickWallLimiter::trackPeriod (float x)
{
    if (trackerCoefficientDirty)
        trackerCoefficient = static_cast<float> (
            std::exp (-2.0 * std::numbers::pi * static_cast<double> (trackerFrequency) / sampleRate));

    trackerLowPass = (trackerLowPass - x) * trackerCoefficient + x;
    trackerSlowLowPass = (trackerSlowLowPass - trackerLowPass) * trackerSmoothing + trackerLowPass;
    const float band = trackerLowPass - trackerSlowLowPass;

    if (trackerWasNegative && band >= 0.0f) // upward zero crossing
    {
        lastPeriod = periodCounter;
        periodCounter = 0;
    }

    const auto last = static_cast<float> (lastPeriod);
    averagePeriod = std::max (1.0f, (averagePeriod - last) * periodSmoothing + last);

    const float frequency = std::max (minimumTrackerHz, sampleRate / averagePeriod);
    trackerCoefficientDirty = frequency != trackerFrequency;
    trackerFrequency = frequency;

    ++periodCounter;
    trackerWasNegative = band < 0.0f;
}

void PreviousBrickWallLimiter::updateReleaseScale (float v)
{
    if (rmsPending)
    {
        releaseScale = startupReleasePeriods;
        return;
    }
    const float share = std::min (1.0f, 20.0f * std::log10 (v) / rmsDb);
    releaseScale = share > 0.0f ? static_cast<int> (std::max (1.0f, releasePeriodsAtLoudness * share)) : 1;
}

void PreviousBrickWallLimiter::holdAndRelease (float v, double threshold, int curveType, bool autoRelease,
                                               float reactivity, std::int64_t& releaseTime)
{
    if (v > holdLevel)
    {
        holdLevel = v;
        releaseCounter = 0;
        releaseStartLevel = 0.0f;
        return;
    }

    if (releaseStartLevel == 0.0f || releaseCeiling != threshold)
    {
        releaseStartLevel = v;
        releaseCeiling = threshold;
        releaseRange = static_cast<double> (v) - threshold;
    }

    if (autoRelease)
    {
        double length = static_cast<double> (releaseScale) * static_cast<double> (reactivity * averagePeriod);
        length = std::min (longestReleaseSamples, length >= 1.0 ? std::trunc (length) : 1.0);
        const auto newReleaseTime = static_cast<std::int64_t> (length);
        if (newReleaseTime != releaseTime)
        {
            // Keep the progress of a release under way when its length changes.
            releaseCounter = releaseTime == 0 ? 0
                                              : static_cast<std::int64_t> (static_cast<double> (newReleaseTime) /
                                                                           static_cast<double> (releaseTime) *
                                                                           static_cast<double> (releaseCounter));
            releaseTime = newReleaseTime;
        }
    }

    // No release time means an instantaneous release.
    const double held = releaseTime > 0
                            ? ReleaseCurve::evaluate (curveType, std::max (0.0, static_cast<double> (releaseCounter) /
                                                                                    static_cast<double> (releaseTime)))
                            : 0.0;
    holdLevel = static_cast<float> (held * releaseRange + releaseCeiling);
    ++releaseCounter;
}

double PreviousBrickWallLimiter::lookAheadMaximum (double delayedCompensated, double compensated)
{
    // The newest s values of the look-ahead's oldest end.
    const double leftRecent = shiftThrough (recentValues, delayedCompensated);
    if (delayedCompensated >= recentMax)
        recentMax = delayedCompensated;
    else if (leftRecent >= recentMax)
        recentMax = maximumOf (recentValues);

    currentGroupMax = std::max (currentGroupMax, compensated);
    currentSubBlockMax = std::max (currentSubBlockMax, compensated);

    if (--subBlockCountdown == 0)
    {
        subBlockCountdown = subBlockSamples;
        const double passed = shiftThrough (subBlockMaxima, currentSubBlockMax);
        const double leftOlder = shiftThrough (olderSubBlockMaxima, passed);
        if (passed >= olderSubBlockMax)
            olderSubBlockMax = passed;
        else if (leftOlder >= olderSubBlockMax)
            olderSubBlockMax = maximumOf (olderSubBlockMaxima);
        currentSubBlockMax = minusInfinity;
    }

    if (--groupCountdown == 0)
    {
        groupCountdown = subBlocksPerGroup * subBlockSamples;
        const double leftGroup = shiftThrough (groupMaxima, currentGroupMax);
        if (groupMaxima.capacity > 0)
        {
            if (currentGroupMax >= groupMaximaMax)
                groupMaximaMax = currentGroupMax;
            else if (leftGroup >= groupMaximaMax)
                groupMaximaMax = maximumOf (groupMaxima);
        }
        currentGroupMax = 0.0;
    }

    return std::max ({ currentGroupMax, groupMaximaMax, olderSubBlockMax, recentMax });
}

double PreviousBrickWallLimiter::shiftThrough (FixedQueue<double>& queue, double value)
{
    // A look-ahead of a single group keeps no whole groups: values pass straight through.
    if (queue.capacity == 0)
        return value;
    const double oldest = queue.pop();
    queue.push (value);
    return oldest;
}

double PreviousBrickWallLimiter::maximumOf (const FixedQueue<double>& queue)
{
    // The queues here are always full, so every slot holds a live value.
    double maximum = minusInfinity;
    for (const double value : queue.buffer)
        maximum = std::max (maximum, value);
    return maximum;
}

double PreviousBrickWallLimiter::sumOf (const FixedQueue<double>& queue)
{
    double sum = 0.0;
    for (const double value : queue.buffer)
        sum += value;
    return sum;
}

void PreviousBrickWallLimiter::refill (FixedQueue<double>& queue, double value)
{
    queue.clear();
    for (int i = 0; i < queue.capacity; ++i)
        queue.push (value);
}

void PreviousBrickWallLimiter::CalculateRms (int numSamples, float** block)
{
    double sumOfSquares = 0.0;
    for (int k = 0; k < numSamples; ++k)
        sumOfSquares += static_cast<double> (block[0][k]) * block[0][k];
    rmsPending = false;
    rmsDb = static_cast<float> (20.0 * std::log10 (std::sqrt (sumOfSquares / numSamples)));
}

void PreviousBrickWallLimiter::Reset()
{
    trackerFrequency = initialTrackerHz;
    trackerCoefficientDirty = true;
    trackerLowPass = 0.0f;
    trackerSlowLowPass = 0.0f;
    averagePeriod = 0.0f;
    releaseScale = 1;
    periodCounter = 0;
    lastPeriod = 0;
    releaseCounter = 0;
    releaseStartLevel = 0.0f;

    rmsBlockProcessor.realign (0);
    rmsDb = 0.0f;
    rmsPending = true;

    for (auto& delay : channelDelays)
        delay->clear();

    subBlockCountdown = subBlockSamples;
    groupCountdown = subBlocksPerGroup * subBlockSamples;
    currentGroupMax = currentSubBlockMax = groupMaximaMax = olderSubBlockMax = recentMax = minusInfinity;
    averagedEnvelope = 0.0;

    refill (compensatedDelay, 0.0);
    refill (smoothedHistory, 0.0);
    refill (averagingWindow, 0.0);
    refill (groupMaxima, minusInfinity);
    refill (subBlockMaxima, minusInfinity);
    refill (olderSubBlockMaxima, minusInfinity);
    refill (recentValues, minusInfinity);
}

} // namespace kolu::test
