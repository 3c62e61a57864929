#include "limiting/PeriodTracker.h"

#include "limiting/PeriodTrackerLoop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace kolu
{

namespace
{
constexpr double slowTrackerHz = 20.0;
constexpr float initialTrackerHz = 1000.0f;
constexpr float periodSmoothingSeconds = 0.005f;
} // namespace

PeriodTracker::PeriodTracker (float rate)
    : sampleRate (rate),
      trackerSmoothing (static_cast<float> (std::exp (-2.0 * std::numbers::pi * slowTrackerHz / rate))),
      periodSmoothing (std::exp (-1.0f / (rate * periodSmoothingSeconds))),
      coefficientsOf (OnePoleCoefficients::fastest()), trackerFrequency (initialTrackerHz)
{
}

void PeriodTracker::process (const float* peaks, float* periods, int numSamples) noexcept
{
    struct Nothing
    {
        std::ptrdiff_t available() const noexcept { return 0; }
        void stepAt (std::ptrdiff_t) noexcept {}
        void advance (std::ptrdiff_t) noexcept {}
        void tracked (int) noexcept {}
    } nothing;
    processWithChain<runLength> (peaks, periods, numSamples, nothing);
}

double PeriodTracker::longestMeanPeriodWithin (int numSamples) const noexcept
{
    // Twice the largest of them leaves room for the rounding of every step of the mean.
    return 2.0 * std::max ({ 1.0, static_cast<double> (averagePeriod), static_cast<double> (lastPeriod),
                             static_cast<double> (periodCounter) + numSamples });
}

void PeriodTracker::reset() noexcept
{
    // Whether the band was last below zero stays: a crossing at the first sample after the reset
    // sets a period of 0, the same as none before the first crossing.
    trackerFrequency = initialTrackerHz;
    trackerLowPass = 0.0f;
    trackerSlowLowPass = 0.0f;
    averagePeriod = 0.0f;
    periodCounter = 0;
    lastPeriod = 0;
}

} // namespace kolu
