/*
 * Maps the histories' "nothing stored" marker and a missing loudness range to what the window
 * prints.
 */
#include "EmptyReading.h"

#include <cmath>
#include <limits>

namespace kolu
{

float EmptyReading::maximumOf (const SectorisedHistoryVector& history) noexcept
{
    const auto largest = history.GetMaxValue();
    // Plus infinity from GetMaxValue means an empty history. It becomes minus infinity, so the
    // tile reads like a held reading that has not started.
    return largest == std::numeric_limits<float>::infinity() ? -std::numeric_limits<float>::infinity() : largest;
}

juce::String EmptyReading::rangeText (float range)
{
    if (!std::isfinite (range))
        return juce::String::fromUTF8 ("\xe2\x80\x93"); // an en dash
    return juce::String (range, 1);
}

} // namespace kolu
