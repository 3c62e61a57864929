#include "limiting/PeriodTracker.h"

#include "limiting/DetectorShortcuts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolu
{

namespace
{
// A band around the dominant frequency, whose slow side is a 20 Hz one-pole, starting at 1 kHz and
// never below 20 Hz; the measured period is smoothed over 5 ms.
constexpr double slowTrackerHz = 20.0;
constexpr float initialTrackerHz = 1000.0f;
constexpr float minimumTrackerHz = 20.0f;
constexpr float periodSmoothingSeconds = 0.005f;
} // namespace

PeriodTracker::PeriodTracker (float rate)
    : sampleRate (rate),
      trackerSmoothing (static_cast<float> (std::exp (-2.0 * std::numbers::pi * slowTrackerHz / rate))),
      periodSmoothing (std::exp (-1.0f / (rate * periodSmoothingSeconds))), trackerFrequency (initialTrackerHz)
{
    // The coefficient's table is made here, on the owner's thread, never on the audio thread's first block.
    DetectorShortcuts::exponentialTable();
}

void PeriodTracker::process (const float* peaks, float* periods, int numSamples) noexcept
{
    // The band's coefficient follows the mean period, so computed as one chain each sample would
    // wait for the mean period, the frequency, an exponential and the band of the sample before.
    // Between two crossings, though, the mean period only moves towards the last period whatever
    // the band does; so the loop runs from crossing to crossing with the last period fixed, and the
    // exponentials hang off the short chain of the mean period while the band runs beside it. A
    // crossing leaves the inner loop (a rare branch the processor predicts, not a data dependency)
    // and the mean period of its sample follows the new period. The operations and their order per
    // sample are those of one sample at a time, so the results are the same.
    const float rate = sampleRate;
    const double minusTwoPiOverRate = -2.0 * std::numbers::pi / static_cast<double> (rate);
    const float slowSmoothing = trackerSmoothing;
    const float smoothingOfPeriod = periodSmoothing;

    float lowPass = trackerLowPass, slowLowPass = trackerSlowLowPass;
    float coefficient = trackerCoefficient, frequency = trackerFrequency;
    bool coefficientDirty = trackerCoefficientDirty, wasNegative = trackerWasNegative;
    std::int64_t period = lastPeriod, periodCount = periodCounter;
    float meanPeriod = averagePeriod;

    // The mean period after a sample and its frequency, given the mean before it and the last period.
    const auto advance = [smoothingOfPeriod, rate, &meanPeriod, &frequency, &coefficientDirty] (float last) noexcept
    {
        meanPeriod = std::max (1.0f, (meanPeriod - last) * smoothingOfPeriod + last);
        const float newFrequency = std::max (minimumTrackerHz, rate / meanPeriod);
        coefficientDirty = newFrequency != frequency;
        frequency = newFrequency;
    };

    for (int k = 0; k < numSamples;)
    {
        const auto last = static_cast<float> (period);
        bool crossed = false;
        for (; k < numSamples; ++k)
        {
            if (coefficientDirty)
                coefficient = DetectorShortcuts::onePoleCoefficient (frequency, rate, minusTwoPiOverRate);
            const float x = peaks[k];
            lowPass = (lowPass - x) * coefficient + x;
            slowLowPass = (slowLowPass - lowPass) * slowSmoothing + lowPass;
            const float band = lowPass - slowLowPass;
            crossed = wasNegative && band >= 0.0f;
            wasNegative = band < 0.0f;
            if (crossed) [[unlikely]]
                break;
            advance (last);
            periods[k] = meanPeriod;
            ++periodCount;
        }
        if (crossed)
        {
            period = periodCount;
            periodCount = 1;
            advance (static_cast<float> (period));
            periods[k] = meanPeriod;
            ++k;
        }
    }

    trackerLowPass = lowPass;
    trackerSlowLowPass = slowLowPass;
    trackerCoefficient = coefficient;
    trackerFrequency = frequency;
    trackerCoefficientDirty = coefficientDirty;
    trackerWasNegative = wasNegative;
    lastPeriod = period;
    periodCounter = periodCount;
    averagePeriod = meanPeriod;
}

void PeriodTracker::reset() noexcept
{
    // Whether the band was last below zero stays: a crossing at the first sample after the reset
    // sets a period of 0, the same as none before the first crossing.
    trackerFrequency = initialTrackerHz;
    trackerCoefficientDirty = true;
    trackerLowPass = 0.0f;
    trackerSlowLowPass = 0.0f;
    averagePeriod = 0.0f;
    periodCounter = 0;
    lastPeriod = 0;
}

} // namespace kolu
