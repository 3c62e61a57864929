#pragma once

namespace kolu
{

/** The metering core's passes over the magnitudes of a stretch of samples. Every variant gives the
    results of the portable one, bit for bit. [audio thread] */
namespace BlockMagnitudes
{
struct Passes
{
    /** The largest magnitude of the samples, 0 for none. */
    float (*largest) (const float* samples, int numSamples) noexcept;

    /** The smallest magnitude of the samples, at most 1 (1 for none): the gain that reduced most. */
    float (*smallestUpToOne) (const float* samples, int numSamples) noexcept;

    /** Every infinity and NaN among the samples becomes 0. */
    void (*replaceNonFiniteWithZero) (float* samples, int numSamples) noexcept;
};

/** Four samples to a vector, for any processor. */
extern const Passes portable;

/** Eight samples to a vector; only for processors with AVX2. All null where it is not built (not x86-64). */
extern const Passes avx2;

/** The fastest variant the active instruction-set level runs: avx2 from simd::Level::avx2 up, else portable. [any
 * thread] */
const Passes& fastest() noexcept;
} // namespace BlockMagnitudes

} // namespace kolu
