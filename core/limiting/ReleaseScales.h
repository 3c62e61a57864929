#pragma once

#include "limiting/DetectorShortcuts.h"

#include <cstdint>

namespace kolu
{

/** The limiter's release scale of every sample of a block from its peak: scales[k] = table (|peaks[k]|).
    Every variant gives the scales of that loop, bit for bit. [audio thread] */
namespace ReleaseScales
{
using Function = void (*) (const DetectorShortcuts::ReleaseScaleTable& table, const float* peaks, std::int32_t* scales,
                           int count) noexcept;

/** One lookup after another, for any processor. */
void portable (const DetectorShortcuts::ReleaseScaleTable& table, const float* peaks, std::int32_t* scales,
               int count) noexcept;

/** Four bands at once, their bytes read one by one; for any x86-64 processor (SSE2), else null. */
extern const Function sse2;

/** Eight scales at once from the levels' logarithms, the table only for levels near a step (or as sse2 where the
    loudness leaves the estimate unused); for processors with AVX2 and FMA (null where not x86-64). */
extern const Function avx2;

/** The fastest variant the active instruction-set level runs: avx2 from AVX2 up, else sse2 (x86-64), else
    portable. [any thread] */
Function fastest() noexcept;
} // namespace ReleaseScales

} // namespace kolu
