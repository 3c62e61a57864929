#pragma once

#include <cstdint>

namespace kolu
{

/** The sample values an integer audio file of a given width can hold, seen as floats: k / 2^(bits − 1) for
    every k from −2^(bits − 1) to 2^(bits − 1) − 1. A writer that stores a float outside them clips or rounds it,
    so a meter that should report what a file holds measures the samples moved onto this grid, and the writer
    stores exactly those values. Width 0 stands for floating-point files, which hold every float as it is.
    [any thread] */
class IntegerSampleGrid
{
public:
    /** Floating point: nothing is rounded. */
    IntegerSampleGrid() noexcept = default;

    /** The grid of `bitsPerSample` bits (1 to 32); 0 for floating point. std::invalid_argument otherwise. */
    explicit IntegerSampleGrid (int bitsPerSample);

    bool isFloatingPoint() const noexcept { return bits == 0; }
    int getBitsPerSample() const noexcept { return bits; }

    /** Moves every sample to the nearest value of the grid (halves away from zero), clipping at the grid's ends;
        NaN becomes 0. Leaves floating point alone. Never allocates. [any thread] */
    void quantise (float* samples, int numSamples) const noexcept;

    /** A sample as the left-justified 32-bit integer that integer writers take: the grid value nearest to it,
        shifted into the top `bits` bits. Only for integer grids. [any thread] */
    std::int32_t toLeftJustified (float sample) const noexcept;

private:
    std::int64_t nearestStep (double sample) const noexcept;

    int bits = 0;
    double stepsPerUnit = 1.0; // 2^(bits − 1)
    std::int64_t lowestStep = 0;
    std::int64_t highestStep = 0;
};

} // namespace kolu
