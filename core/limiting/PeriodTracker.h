#pragma once

#include "limiting/OnePoleCoefficients.h"

#include <cstdint>
#include <limits>

namespace kolu
{

/** Estimates the dominant period of a signal, sample by sample, for the limiter's automatic release.

    The signal goes through a band around the dominant frequency: a one-pole low-pass whose corner follows the frequency
    found so far, minus a 20 Hz one-pole after it. The band's upward zero crossings time the period, which is smoothed
    over 5 ms into the mean period of every sample; the low-pass's corner is the frequency of that mean period, never
    below 20 Hz. It starts at 1 kHz with no period measured (mean period 1 until the first crossing). Allocates nothing;
    process and reset are for the one thread that drives the limiter. */
class PeriodTracker
{
public:
    /** A tracker for a signal at this rate in Hz (positive and finite). [message thread] */
    explicit PeriodTracker (float sampleRate);

    /** Follows numSamples values of peaks and writes the mean period in samples after each of them
        into meanPeriods; the two may not overlap. [audio thread] */
    void process (const float* peaks, float* meanPeriods, int numSamples) noexcept;

    /** Like process, with another chain in the band's loop: chain.tracked (k) once the mean periods before k are
        final; per stretch of the band, chain.available() samples to take, chain.stepAt (i) for the i-th with each
        band sample, then chain.advance (count taken). Values are worked out ahead for runs of up to RunLength
        samples (a multiple of four), which changes none. [audio thread] */
    template <int RunLength, typename Chain>
    void processWithChain (const float* peaks, float* meanPeriods, int numSamples, Chain& chain) noexcept;

    /** A length no mean period of the next numSamples samples exceeds: the mean moves towards the last period, and
        a crossing measures at most the samples since the one before. [audio thread] */
    double longestMeanPeriodWithin (int numSamples) const noexcept;

    /** Forgets the signal: back to the state after construction. [audio thread] */
    void reset() noexcept;

private:
    static constexpr float minimumTrackerHz = 20.0f;

    const float sampleRate;
    const float trackerSmoothing;
    const float periodSmoothing;
    const OnePoleCoefficients::Function coefficientsOf;

    // Samples whose mean periods and coefficients are worked out ahead together (measured on noise at
    // 192 kHz: 16 beat 8, 32 and 64; fewer waste less where the band crosses).
    static constexpr int runLength = 16;

    // The frequency the band's low-pass runs at for the next sample: that of the last mean period.
    float trackerFrequency;
    // The last coefficient worked out and its frequency (none at first: NaN equals nothing).
    float trackerCachedFrequency = std::numeric_limits<float>::quiet_NaN(), trackerCachedCoefficient = 0.0f;
    float trackerLowPass = 0.0f, trackerSlowLowPass = 0.0f;
    bool trackerWasNegative = false;
    std::int64_t lastPeriod = 0, periodCounter = 0;
    float averagePeriod = 0.0f;
};

} // namespace kolu
