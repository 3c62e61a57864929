#pragma once

// The limiter's last passes over a block: its gains rounded to single precision (as every limited channel reports and
// applies them), optionally with the squares of the block's peaks added to the loudness blocks' lanes in the same loop,
// and the delay line's ring handing out each sample times its gain. Each is written once and built for the widest
// vectors the active instruction-set level runs; the rounding is the same at every width.

namespace kolu
{
struct LimiterGainPasses
{
    /** out[k] = the gain rounded to single precision. [audio thread] */
    void (*singlePrecision) (const double* gain, float* out, int count) noexcept;

    /** One stretch of a delay line's ring: each slot hands out its sample times the gain and takes the next
        input sample. The output runs at or behind the input in the same buffer, so every input sample is read
        before its place is written. [audio thread] */
    void (*ring) (float* ring, const float* input, float* output, const float* gain, int count) noexcept;

    /** singlePrecision, with the square of peaks[k] added to lanes[(firstLane + k) % 8]: the loudness blocks' chains of
        one addition per eight samples, which alone leave the processor waiting, hide behind the rounding. No
        multiply-adds, so every square and sum rounds as in the loudness blocks' own pass. [audio thread] */
    void (*singlePrecisionWithSquares) (const double* gain, float* out, const float* peaks, double* lanes,
                                        int firstLane, int count) noexcept;

    /** The fastest passes the active instruction-set level runs. [any thread] */
    static LimiterGainPasses fastest() noexcept;
};
} // namespace kolu
