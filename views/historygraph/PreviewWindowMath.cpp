/*
 * Holds the arithmetic for the strip's window and range. It works in double so that intermediate
 * values can go below zero, then converts back to milliseconds through clampToTime. That step maps
 * NaN and negative values to 0 and caps large values at largestTime. Every function here is pure
 * and noexcept, and PreviewSection combines them on each update.
 */
#include "historygraph/PreviewWindowMath.h"

#include <algorithm>
#include <cmath>

namespace kolu::PreviewWindowMath
{

namespace
{
// Above this a double no longer holds every whole millisecond; no history gets anywhere near it.
constexpr double largestTime = 9.0e15;

// Converts to double, so differences between times can go negative before they are clamped.
double signedTime (Milliseconds time) noexcept { return static_cast<double> (time); }
} // namespace

// Non-finite input gives 0, and std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives
// -3.
long long roundHalfAway (double value) noexcept
{
    if (!std::isfinite (value))
        return 0;
    return static_cast<long long> (std::round (std::clamp (value, -largestTime, largestTime)));
}

// NaN and values of zero or below give 0, so -12.3 gives 0 and 12.5 gives 13.
Milliseconds clampToTime (double value) noexcept
{
    if (std::isnan (value) || value <= 0.0)
        return 0;
    return static_cast<Milliseconds> (roundHalfAway (std::min (value, largestTime)));
}

bool isPositionJump (Milliseconds current, Milliseconds last) noexcept { return current - last >= jumpThresholdMs; }

// The larger of the scale and the length spread over the width, for example 1,800,000 ms over 600
// px gives 3000. Without a width, the scale is returned as it is.
double stripMsPerPixel (double horizontalScaling, Milliseconds overviewLengthMs, int width) noexcept
{
    if (width <= 0)
        return horizontalScaling;
    return std::max (horizontalScaling, signedTime (overviewLengthMs) / width);
}

// Centres the strip on the position without letting it end past the furthest position. With a
// current position of 1,000,000 and a length of 1,800,000, the centred start is 100,000; a
// furthest position of 1,500,000 would make the start negative, so it gives 0.
Milliseconds overviewStartAroundPosition (Milliseconds current, Milliseconds furthest, Milliseconds length) noexcept
{
    const auto halfLength = static_cast<double> (length / 2);
    const auto centred = std::max (0.0, signedTime (current) - halfLength);
    return clampToTime (std::min (centred, signedTime (furthest) - signedTime (length)));
}

// The end leads the position by at most half the span, and by less when the strip ends sooner. At
// position 10,000 with a 6000 ms span, a strip ending at 12,000 gives 12,000, and one ending at
// 20,000 gives 13,000.
Milliseconds followingViewEnd (Milliseconds current, Milliseconds overviewEndMs, double spanMs,
                               bool hasDataAfterPosition) noexcept
{
    if (!hasDataAfterPosition || !(spanMs > 0.0))
        return current;
    const auto dataAfter = signedTime (overviewEndMs - std::min (current, overviewEndMs));
    const auto share = std::min (0.5, dataAfter / spanMs);
    return clampToTime (signedTime (current) + share * spanMs);
}

// A negative span counts as 0, and a start before 0 becomes 0: an end of 3000 with a 6000 ms span
// gives 0.
Milliseconds viewStartBefore (Milliseconds end, double spanMs) noexcept
{
    return clampToTime (signedTime (end) - std::max (0.0, spanMs));
}

// Puts the strip's end at the position, or at the furthest position if that comes first. With a
// position of 2,000,000, a length of 1,800,000 and a furthest position of 2,100,000, the start is
// 200,000.
Milliseconds overviewStartEndingAtPosition (Milliseconds current, Milliseconds furthest, Milliseconds length) noexcept
{
    if (current <= length)
        return 0;
    return clampToTime (
        std::min (signedTime (furthest) - signedTime (length), signedTime (current) - signedTime (length)));
}

Milliseconds scrolledBack (Milliseconds overviewStartMs, double msPerPixel, int pixels) noexcept
{
    return clampToTime (signedTime (overviewStartMs) - pixels * msPerPixel);
}

// Advances by pixels times ms per pixel, no further than the start that puts the strip's end at
// the furthest position, and never moves backwards.
Milliseconds scrolledForward (Milliseconds overviewStartMs, double msPerPixel, int pixels, Milliseconds furthest,
                              Milliseconds overviewLengthMs) noexcept
{
    const auto latestStart = signedTime (furthest) - signedTime (overviewLengthMs);
    const auto forward = std::min (signedTime (overviewStartMs) + pixels * msPerPixel, latestStart);
    return std::max (overviewStartMs, clampToTime (forward));
}

} // namespace kolu::PreviewWindowMath
