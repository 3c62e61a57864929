/*
 * Turns marked spans, given as sample positions, into horizontal pixel extents for the overview
 * strip and for the warning and error bars above the main graph. Before mapping, samplesForPixels
 * turns a pixel gap into samples so that mergeCloseSpans can join spans that would draw within
 * that gap of each other. stripBar and graphBar then map each span on its own. No state is shared:
 * every function reads only its arguments.
 */
#include "historygraph/SpanBars.h"

#include <algorithm>
#include <cmath>

namespace kolu::SpanBars
{

namespace
{
bool isPositive (double value) noexcept { return std::isfinite (value) && value > 0.0; }

double toMs (unsigned long long samplePosition, double sampleRate) noexcept
{
    return static_cast<double> (samplePosition) / sampleRate * 1000.0;
}
} // namespace

// Example with gapSamples 100: [0, 500] and [550, 700] become [0, 700] because 550 < 600, while a
// following [800, 900] stays apart because 800 is not below 800. The max keeps a span nested
// inside the built one from shortening it. With a gap of 0, only spans starting strictly before
// the built span's end join, and an empty list gives an empty vector.
std::vector<MarkedArea> mergeCloseSpans (const std::list<MarkedArea>& spans, unsigned long long gapSamples)
{
    std::vector<MarkedArea> merged;
    for (const auto& span : spans)
    {
        // Written as a sum so that a start before the built span's end cannot wrap.
        if (!merged.empty() && span.start < merged.back().end + gapSamples)
            merged.back().end = std::max (merged.back().end, span.end);
        else
            merged.push_back (span);
    }
    return merged;
}

unsigned long long samplesForPixels (double pixels, double msPerPixel, double sampleRate) noexcept
{
    const auto samples = pixels * msPerPixel / 1000.0 * sampleRate;
    if (!isPositive (samples))
        return 0;
    // The cap keeps the conversion below the unsigned long long maximum of about 1.8e19, since
    // converting a larger double is undefined. Example: 4 pixels at 10 ms per pixel and 48000 Hz
    // is 40 ms, which gives 1920 samples.
    return static_cast<unsigned long long> (std::min (samples, 9.0e18));
}

std::optional<Extent> stripBar (const MarkedArea& span, double sampleRate, unsigned long long originMs,
                                double msPerPixel, double minimumWidth, double stripWidth) noexcept
{
    if (!isPositive (sampleRate) || !isPositive (msPerPixel) || !isPositive (stripWidth))
        return std::nullopt;

    const auto origin = static_cast<double> (originMs);
    auto left = (toMs (span.start, sampleRate) - origin) / msPerPixel;
    const auto right = (toMs (span.end, sampleRate) - origin) / msPerPixel;
    auto width = std::max (minimumWidth, right - left);

    if (left + width < 0.0 || left > stripWidth)
        return std::nullopt;
    // Clipping takes off the part of the width that lies left of 0, so left −2 with width 5
    // becomes left 0 with width 3. The right side is not clipped to stripWidth.
    if (left < 0.0)
    {
        width += left;
        left = 0.0;
    }
    return Extent{ left, width };
}

std::optional<Extent> graphBar (const MarkedArea& span, double sampleRate, unsigned long long viewEndMs,
                                unsigned long long visibleSpanMs, int width, double msPerPixel) noexcept
{
    if (!isPositive (sampleRate) || !isPositive (msPerPixel) || width <= 0)
        return std::nullopt;

    constexpr double blockLengthMs = 20.0;
    const auto startMs = toMs (span.start, sampleRate) - blockLengthMs;
    const auto endMs = toMs (span.end, sampleRate) - blockLengthMs;
    const auto viewEnd = static_cast<double> (viewEndMs);
    const auto viewStart = viewEnd - static_cast<double> (visibleSpanMs); // negative while the history is short

    if (endMs <= viewStart || startMs >= viewEnd || startMs > endMs)
        return std::nullopt;

    // xOf counts back from the right edge, where viewEnd is drawn at x = width. Example: width
    // 400, viewEnd 10000 ms and 10 ms per pixel, with a span of 9000–9500 ms after the 20 ms
    // shift. That gives left 300, right 350 and width 50.
    const auto xOf = [&] (double timeMs) { return width - (viewEnd - timeMs) / msPerPixel; };
    const auto left = startMs > viewStart ? std::max (0.0, xOf (startMs)) : 0.0;
    const auto right = endMs < viewEnd && xOf (endMs) >= left ? xOf (endMs) : static_cast<double> (width);
    return Extent{ left, std::max (2.0, right - left) };
}

} // namespace kolu::SpanBars
