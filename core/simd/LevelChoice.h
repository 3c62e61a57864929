#pragma once

#include "simd/SimdLevel.h"

// Choosing among a kernel's variants, one per level (null where a variant is not built for this processor's
// architecture), by the active level.
namespace kolu::simd
{
/** The variant of the highest level that is built and active; the baseline one otherwise. [any thread] */
template <typename Function>
Function fastestOf (Function baseline, Function avx2, Function avx512) noexcept
{
    if (avx512 != nullptr && isActive (Level::avx512))
        return avx512;
    return avx2 != nullptr && isActive (Level::avx2) ? avx2 : baseline;
}

/** Whether `variant`, one of the three, may run at the active level. [any thread] */
template <typename Function>
bool runsAtActiveLevel (Function variant, Function baseline, Function avx2, Function avx512) noexcept
{
    if (variant == nullptr)
        return false;
    if (variant == avx2)
        return isActive (Level::avx2);
    if (variant == avx512)
        return isActive (Level::avx512);
    return variant == baseline;
}
} // namespace kolu::simd
