/*
 * Holds a view's two scalings and maps levels to height fractions through them. It also calls the
 * listeners registered for vertical scaling changes whenever notifyVerticalScalingChanged is
 * called.
 */
#include "graph/ScalingValueConverter.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

ScalingValueConverter::ScalingValueConverter (float verticalScalingToUse, float horizontalScalingToUse) noexcept
    : verticalScaling (verticalScalingToUse), horizontalScaling (horizontalScalingToUse)
{
}

float ScalingValueConverter::GetFloatFromLufs (float level) const noexcept
{
    // With verticalScaling 20, -20 dB gives 0.1, and +6 dB gives about 2, which is clamped to 1. A
    // NaN level, or a NaN from 0/0, gives 0.
    const auto fraction = std::pow (10.0f, level / verticalScaling);
    if (std::isnan (fraction))
        return 0.0f;
    return std::clamp (fraction, 0.0f, 1.0f);
}

std::optional<ScalingValueConverter::Scalings> ScalingValueConverter::getSaneScalings() const noexcept
{
    if (!isSaneVerticalScaling (verticalScaling) || !isSaneHorizontalScaling (horizontalScaling))
        return std::nullopt;
    return Scalings{ verticalScaling, horizontalScaling };
}

void ScalingValueConverter::AddVerticalScalingChangedListener (std::function<void()> listener)
{
    // Empty functions are dropped here. notify also skips any that were put into the public vector
    // directly.
    if (listener)
        verticalScalingChangedListeners.push_back (std::move (listener));
}

void ScalingValueConverter::notifyVerticalScalingChanged() const
{
    // Copied first: a listener may add another one.
    const auto listeners = verticalScalingChangedListeners;
    for (const auto& listener : listeners)
        if (listener)
            listener();
}

} // namespace kolu
