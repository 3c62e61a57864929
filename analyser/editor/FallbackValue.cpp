/*
 * Keeps a held meter reading. updateFromHistory finds the peak of the last holdLength history
 * slots before a play position and passes it to hold, while decay advances the hold when no value
 * comes. holdCounter counts calls since the held value last changed, and holdLength sets how many
 * calls pass before a lower value or minus infinity may replace it.
 */
#include "FallbackValue.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

void FallbackValue::updateFromHistory (const HistoryVector& history, unsigned long long positionMs, float latest)
{
    // The index arithmetic of the history itself, in single precision.
    const auto samples = std::trunc (static_cast<float> (positionMs) * history.sampleRate / 1000.0f);
    // This is the number of samples per history slot. For example, positionMs 1000, sampleRate
    // 48000 and updateRateMs 100 give samples 48000, step 4800 and index 10.
    const auto step = std::trunc (static_cast<float> (history.updateRateMs) * history.sampleRate / 1000.0f);
    unsigned long long index = 0;
    // A non-finite position or step, a step below one sample, or a negative position leaves index
    // 0, so the window is empty and latest alone is used.
    if (std::isfinite (samples) && std::isfinite (step) && step >= 1.0f && samples >= 0.0f)
        index = static_cast<unsigned long long> (samples) / static_cast<unsigned long long> (step);

    // Clamped so unwritten slots are never read. With end 10 and holdLength 25, start is 0 instead
    // of going below zero.
    const auto end = std::min (index, history.getLastIndex() + 1);
    const auto length = static_cast<unsigned long long> (std::max (0, holdLength));
    // A negative holdLength was already turned into 0 above, which gives an empty window.
    const auto start = end > length ? end - length : 0ull;

    auto highest = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (auto i = start; i < end; ++i)
    {
        const auto value = history.readValue (i);
        if (value == history.defaultValue)
            continue;
        if (!any || value > highest)
            highest = value;
        any = true;
    }
    // With nothing stored, latest is taken even when it is minus infinity.
    currentValue = (!any || latest > highest) ? latest : highest;
    hold (currentValue);
}

void FallbackValue::hold (float value)
{
    // The counter is compared before it is incremented. With holdLength 25, the call that finds it
    // at 25 lets any value in, even a lower one.
    const bool expired = holdCounter++ >= holdLength;
    if (value > heldValue || expired)
    {
        holdCounter = 0;
        heldValue = value;
    }
}

void FallbackValue::decay()
{
    if (holdCounter++ >= holdLength)
    {
        holdCounter = 0;
        heldValue = -std::numeric_limits<float>::infinity();
    }
}

void FallbackValue::setHoldLength (int length)
{
    holdLength = length;
    // The counter restarts along with the length, so the new length counts from this call.
    holdCounter = 0;
}

} // namespace kolu
