#pragma once

namespace kolu::PreviewWindowMath
{

/** The window arithmetic of the overview strip. Every time is stored unsigned, but differences of times can be
    negative (a history shorter than the window, a meter replaced by a shorter one, a bracket at the left edge):
    each function computes signed or in double, clamps, and returns an unsigned time only at the end.
    [any thread] */

using Milliseconds = unsigned long long;

/** A step of the position by at least this much, or any step backwards, counts as a jump. */
inline constexpr Milliseconds jumpThresholdMs = 1001;

/** The nearest whole number, halves away from zero. */
long long roundHalfAway (double value) noexcept;

/** max (0, value), rounded to the nearest millisecond; NaN gives 0. */
Milliseconds clampToTime (double value) noexcept;

/** True when the position moved forward by jumpThresholdMs or more, or backwards by any amount: the
    difference is taken unsigned on purpose, so that a step back wraps to a huge value. */
bool isPositionJump (Milliseconds current, Milliseconds last) noexcept;

/** The milliseconds one strip pixel spans: the overview's length shared over the width, never finer than the
    main graph's scale. A width of 0 or less (before the first layout) gives the main graph's scale. */
double stripMsPerPixel (double horizontalScaling, Milliseconds overviewLengthMs, int width) noexcept;

/** Start of an overview of length L that centres the position, kept inside [0, furthest − L]. */
Milliseconds overviewStartAroundPosition (Milliseconds current, Milliseconds furthest, Milliseconds length) noexcept;

/** End of the following window of spanMs milliseconds: the position itself, or, when there is data after it,
    the position plus up to half a window of that data. */
Milliseconds followingViewEnd (Milliseconds current, Milliseconds overviewEndMs, double spanMs,
                               bool hasDataAfterPosition) noexcept;

/** end − span, or 0 when that would be negative. */
Milliseconds viewStartBefore (Milliseconds end, double spanMs) noexcept;

/** Start of a following full-overview window of length L: the position at its right end, kept inside
    [0, furthest − L]. */
Milliseconds overviewStartEndingAtPosition (Milliseconds current, Milliseconds furthest, Milliseconds length) noexcept;

/** The overview start after scrolling back by the given number of strip pixels, not before 0. */
Milliseconds scrolledBack (Milliseconds overviewStartMs, double msPerPixel, int pixels) noexcept;

/** The overview start after scrolling forward by the given number of strip pixels, not so far that the
    overview would end after the furthest position (and never backwards). */
Milliseconds scrolledForward (Milliseconds overviewStartMs, double msPerPixel, int pixels, Milliseconds furthest,
                              Milliseconds overviewLengthMs) noexcept;

} // namespace kolu::PreviewWindowMath
