#pragma once

namespace kolu
{

/** One second-order section of the K-weighting in direct form I, with its coefficients and the
    last three inputs and outputs. Single precision throughout, as the readings are defined. */
struct BiquadSection
{
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;
    float y0 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    /** Zeroes the six state values; the coefficients stay. [audio thread] */
    void clearState() noexcept { x0 = x1 = x2 = y0 = y1 = y2 = 0.0f; }
};

} // namespace kolu
