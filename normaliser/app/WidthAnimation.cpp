/*
 * Computes one frame of an eased width animation; the caller feeds each result back in as `width`
 * until it equals the target.
 */
#include "WidthAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kolu
{

int nextAnimatedWidth (int width, int startWidth, int targetWidth, int maximumStep)
{
    const int distance = std::abs (targetWidth - width);
    const int fullDistance = std::abs (targetWidth - startWidth);
    const float half = static_cast<float> (fullDistance) / 2.0f;
    // Easing runs from 0.5 at either end to 1 midway: with start 100 and target 300, a width of
    // 100 gives 0.5 and a width of 200 gives 1.
    const float easing =
        fullDistance == 0 ? 1.0f : 1.0f - 0.5f * std::abs ((half - static_cast<float> (distance)) / half);
    const float step = std::ceil (static_cast<float> (std::min (distance, maximumStep)) * easing);

    if (targetWidth > width)
        width = static_cast<int> (static_cast<float> (width) + step);
    else
        width = static_cast<int> (static_cast<float> (width) - step);

    if (std::abs (targetWidth - width) < 5)
        width = targetWidth;
    return width;
}

} // namespace kolu
