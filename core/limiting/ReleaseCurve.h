#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

/** The five shapes of the limiter's way back to unity gain. A curve maps the release progress
    p (0 at the start, 1 after the release time) to the share of the distance between the level
    the release started from and the threshold that is still held, clamped to 0..1. */
namespace ReleaseCurve
{
enum Type
{
    linear = 0,
    natural = 1,
    transparent = 2,
    smooth = 3,
    pumping = 4
};

constexpr int numTypes = 5;

/** Refuses a type outside 0 to 4 with the same error the limiter gives. [any thread] */
inline void checkType (int curveType)
{
    if (curveType < 0 || curveType >= numTypes)
        throw std::invalid_argument ("curve type could not be found");
}

/** The held share at progress p, clamped to 0..1; std::invalid_argument for an unknown type.
    A progress that is not a number counts as a finished release. [any thread] */
inline double evaluate (int curveType, double progress)
{
    double held = 0.0;
    switch (curveType)
    {
        case linear:
            held = 1.0 - progress;
            break;
        case natural:
            held = progress > 1.0 ? 0.0 : (1.0 - progress) * (1.0 - progress);
            break;
        case transparent:
            held = 2.0 * std::exp ((progress + 0.20799) / -0.3);
            break;
        case smooth:
            held = progress > 1.0 ? 0.0 : std::tan ((progress - 0.58756) / -0.418) / 7.5 + 0.2;
            break;
        case pumping:
            held = 1.0 - progress * progress;
            break;
        default:
            throw std::invalid_argument ("curve type could not be found");
    }
    return std::isnan (held) ? 0.0 : std::clamp (held, 0.0, 1.0);
}

} // namespace ReleaseCurve

} // namespace kolu
