#pragma once

namespace kolu
{

/** One tick of the window's width animation: eases from `startWidth` towards `targetWidth`, slowest at
    both ends, by at most `maximumStep` pixels, and snaps to the target within 5 pixels. [any thread] */
int nextAnimatedWidth (int width, int startWidth, int targetWidth, int maximumStep);

} // namespace kolu
