#include "axes/TimeLine.h"

#include "graph/ScalingValueConverter.h"
#include "look/Fonts.h"

#include <algorithm>
#include <cmath>

namespace kolu
{
namespace
{
constexpr int largestDecimals = 3;
// Times beyond a thousand years come only from corrupt state; they are not placed.
constexpr std::int64_t largestTimeMs = 1000ll * 365 * 24 * 3600 * 1000;

std::int64_t powerOfTen (int exponent)
{
    std::int64_t result = 1;
    for (int k = 0; k < exponent; ++k)
        result *= 10;
    return result;
}
} // namespace

void TimeLine::repaintIfChanged()
{
    if (repaintGate.changed ({ endTimeMs, msPerPixel, stepMs, decimals, baselineY, fontHeight, textColour }))
        repaint();
}

TimeLine::Step TimeLine::stepForSpan (std::int64_t spanMs, Step current) noexcept
{
    if (spanMs > 40000)
        return { spanMs / 5000 * 10000, current.decimals };
    if (spanMs > 30000)
        return { 60000, current.decimals };
    if (spanMs > 10000)
        return { 20000, current.decimals };
    if (spanMs > 4000)
        return { 10000, 0 };
    if (spanMs > 2000)
        return { 5000, 0 };
    if (spanMs > 1200)
        return { 2000, 0 };
    if (spanMs > 200)
        return { 1000, 0 };
    if (spanMs > 60)
        return { 500, 1 };
    return current;
}

void TimeLine::applyStepRule()
{
    if (!ScalingValueConverter::isSaneHorizontalScaling (msPerPixel) || !(fontHeight > 0.0f && fontHeight < 1000.0f))
        return;

    // The time that six label heights (72 pixels at the default font) cover.
    const auto span =
        static_cast<std::int64_t> (static_cast<double> (fontHeight) * 6.0 * static_cast<double> (msPerPixel));
    const auto step = stepForSpan (span, { stepMs, decimals });
    stepMs = step.stepMs;
    decimals = step.decimals;
}

juce::String TimeLine::formatTime (std::int64_t timeMs, int decimals)
{
    const auto places = std::clamp (decimals, 0, largestDecimals);
    const auto unitsPerSecond = powerOfTen (places);
    // Rounded to the shown decimals first, so that the seconds can never read 60 or 010.
    const auto units = static_cast<std::int64_t> (
        std::llround (static_cast<double> (timeMs) * static_cast<double> (unitsPerSecond) / 1000.0));
    const auto wholeSeconds = units / unitsPerSecond;
    const auto fraction = units % unitsPerSecond;

    const auto hours = wholeSeconds / 3600;
    const auto minutes = (wholeSeconds / 60) % 60;
    const auto seconds = wholeSeconds % 60;

    juce::String text;
    if (hours > 0)
        text << juce::String (hours) << ":";
    text << juce::String (minutes).paddedLeft ('0', 2) << ":" << juce::String (seconds).paddedLeft ('0', 2);
    if (places > 0)
        text << "." << juce::String (fraction).paddedLeft ('0', places);
    return text;
}

void TimeLine::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    if (width <= 0)
        return;

    g.setFont (Fonts::OpenSans.withHeight (fontHeight > 0.0f && fontHeight < 1000.0f ? fontHeight : 12.0f));
    g.setColour (textColour);
    g.fillRect (0, baselineY - 8, width, 1);

    // Without a usable step or scaling there is nothing to place: the baseline alone.
    if (stepMs <= 0 || stepMs > largestTimeMs || std::abs (endTimeMs) > largestTimeMs ||
        !ScalingValueConverter::isSaneHorizontalScaling (msPerPixel))
        return;

    const auto ms = static_cast<double> (msPerPixel);
    const auto spacing = static_cast<double> (stepMs) / ms;
    const auto first = std::llround (static_cast<double> (endTimeMs) / static_cast<double> (stepMs)) * stepMs;
    const auto x0 = static_cast<double> (width) - static_cast<double> (endTimeMs - first) / ms;
    // At most one line per pixel, however small the step.
    const auto count = std::min (static_cast<double> (width) / spacing + 1.0, static_cast<double> (width) + 1.0);

    for (std::int64_t k = 0; static_cast<double> (k) < count; ++k)
    {
        const auto timeMs = first - k * stepMs;
        if (timeMs < 0)
            break;
        const auto position = x0 - static_cast<double> (k) * spacing;
        if (position < -62.0)
            break; // this label and every older one lie left of the axis
        if (position > static_cast<double> (width))
            continue; // the nearest step may lie far right of the edge when steps are wider than the axis
        const auto x = static_cast<int> (position);
        g.drawText (formatTime (timeMs, decimals), x + 2, baselineY - 40, 60, 30, juce::Justification::left, false);
        g.fillRect (x, 0, 1, getHeight());
    }
}

} // namespace kolu
