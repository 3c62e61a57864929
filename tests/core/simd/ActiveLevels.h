#pragma once

#include "simd/SimdLevel.h"

#include <vector>

namespace kolu::test
{
/** The instruction-set levels the active one includes, lowest first: the levels whose kernels a test may run
    side by side, each in objects built under a simd::ThreadLevelLimit. */
inline std::vector<simd::Level> activeLevels()
{
    std::vector<simd::Level> levels;
    for (auto level : { simd::Level::baseline, simd::Level::avx2, simd::Level::avx512 })
        if (simd::isActive (level))
            levels.push_back (level);
    return levels;
}
} // namespace kolu::test
