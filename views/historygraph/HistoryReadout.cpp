/*
 * Pure arithmetic and text helpers for the history graph's read-out box. They map a pointer x to a
 * time, a time to a history index or to a sample position in the span lists, and a current
 * position to the x of its line, then format level and loudness values. Each function stands alone
 * with no shared state. Input that would make a cast overflow or divide by zero gives nothing or 0
 * instead.
 */
#include "historygraph/HistoryReadout.h"

#include <cmath>

namespace kolu::HistoryReadout
{

double pointerTimeMs (unsigned long long viewEndMs, int width, double x, double msPerPixel) noexcept
{
    // Counts back from the right edge. For example, viewEndMs 60000, width 500, x 400 and 100 ms
    // per pixel gives 60000 - 100 * 100 = 50000.
    return static_cast<double> (viewEndMs) - (width - x) * msPerPixel;
}

std::optional<unsigned long long> indexAtTime (double timeMs, double sampleRate, int updateRateMs) noexcept
{
    if (!std::isfinite (timeMs) || timeMs < 0.0 || !std::isfinite (sampleRate))
        return std::nullopt;
    // The product is truncated, so 20 ms at 48000 Hz gives 960 samples per value. Rates below one
    // sample per value truncate to 0.
    const auto samplesPerValue =
        static_cast<long long> (static_cast<float> (updateRateMs) * static_cast<float> (sampleRate) / 1000.0f);
    if (samplesPerValue <= 0)
        return std::nullopt;
    const auto samples = timeMs * sampleRate / 1000.0;
    if (samples >= 9.0e18)
        return std::nullopt;
    // Continuing the example, 1000 ms at 48000 Hz is 48000 samples, and 48000 / 960 gives index
    // 50.
    return static_cast<unsigned long long> (samples) / static_cast<unsigned long long> (samplesPerValue);
}

unsigned long long spanLookupPosition (double timeMs, double sampleRate) noexcept
{
    // For example, 1000 ms at 48000 Hz gives (1020 / 1000) * 48000 = 48960.
    const auto position = (timeMs + 20.0) / 1000.0 * sampleRate;
    if (!std::isfinite (position) || position <= 0.0)
        return 0;
    return static_cast<unsigned long long> (std::min (position, 9.0e18));
}

std::optional<double> positionLineX (unsigned long long viewEndMs, unsigned long long positionMs, int width,
                                     double msPerPixel) noexcept
{
    if (!(msPerPixel > 0.0) || !std::isfinite (msPerPixel))
        return std::nullopt;
    // Taking min first keeps the unsigned subtraction from wrapping for positions past viewEndMs.
    // Such positions land at x == width, which the open interval rejects.
    const auto x = width - static_cast<double> (viewEndMs - std::min (viewEndMs, positionMs)) / msPerPixel;
    if (x > 0.0 && x < width)
        return x;
    return std::nullopt;
}

juce::String levelText (float value, float emptyValue, const juce::String& unit)
{
    if (value == emptyValue)
        return "Not Available";
    return juce::String (value, 1) + unit;
}

juce::String loudnessText (float value, float emptyValue, float labelOffset, const juce::String& fullScaleUnit,
                           const juce::String& relativeUnit)
{
    if (value == emptyValue)
        return "Not Available";
    if (labelOffset == 0.0f)
        return juce::String (value, 1) + fullScaleUnit;
    const auto relative = value + labelOffset;
    // juce::String already gives negatives their minus sign, so only values above zero get "+".
    // Zero gets no sign.
    return (relative > 0.0f ? "+" : "") + juce::String (relative, 1) + relativeUnit;
}

} // namespace kolu::HistoryReadout
