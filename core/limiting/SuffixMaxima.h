#pragma once

// The look-ahead maximum is a sliding maximum over spans of the look-ahead's length (the van Herk / Gil-Werman
// scheme): when a span closes, the maxima from each of its positions to its end are worked out once, so that
// each later sample costs two comparisons. This is that pass, written once over a vector width and built for
// each instruction-set level. The levels are never negative nor NaN, so the maxima are the same values in any
// order of comparison and every variant gives the same bits.

namespace kolu::SuffixMaxima
{
/** Levels past the end of a span, all 0, that a pass may read, and maxima past the end of the tail that it may
    write (all 0): the span's and the tail's buffers are that much longer. */
inline constexpr int readPast = 32;
inline constexpr int writePast = 16;

/** tail[j] = the largest of span[j .. spanLength - 1]; past the end, 0. [audio thread] */
using Function = void (*) (const float* span, float* tail, int spanLength) noexcept;

/** One comparison per level, for any processor: the plain twin. */
Function plain() noexcept;

/** The fastest pass the active instruction-set level runs (chosen by the caller's owner, not per block). */
Function fastest() noexcept;
} // namespace kolu::SuffixMaxima
