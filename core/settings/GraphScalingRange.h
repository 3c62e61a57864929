#pragma once

namespace kolu
{

/** The ranges a history graph's two scalings may take. The plug-ins keep both scalings in their host states and
    check a restored value against these before they take it; the views draw nothing while one lies outside. */
namespace GraphScalingRange
{
constexpr float lowestVerticalScaling = 10.0f;
constexpr float highestVerticalScaling = 300.0f;
constexpr float lowestHorizontalScaling = 1.0f;         // ms per pixel
constexpr float highestHorizontalScaling = 10000000.0f; // ms per pixel

/** The level divisor of the graph's mapping 10^(level / scaling) within its range; NaN fails. [any thread] */
constexpr bool isSaneVerticalScaling (float scaling) noexcept
{
    // Written so that NaN fails both comparisons.
    return scaling >= lowestVerticalScaling && scaling <= highestVerticalScaling;
}

/** Milliseconds of history per pixel within the range; NaN fails. [any thread] */
constexpr bool isSaneHorizontalScaling (float msPerPixel) noexcept
{
    return msPerPixel >= lowestHorizontalScaling && msPerPixel <= highestHorizontalScaling;
}
} // namespace GraphScalingRange

} // namespace kolu
