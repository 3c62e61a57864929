#pragma once

#include <array>

namespace kolu::dialogue
{
/** Converts one channel from 32, 44.1 or 48 kHz to the detector's analysis rate.

    A polyphase windowed-sinc filter with all its taps and history in fixed arrays, so that it can
    live inside a caller's state block. A block of 20 ms at the input rate always yields exactly
    20 ms at the analysis rate, because every supported rate is a whole multiple of 50 Hz. */
class RateConverter
{
public:
    static constexpr int outputRate = 16000;
    static constexpr int maxInputRate = 48000;
    static constexpr int maxInputBlock = maxInputRate / 50;

    /** True when the rate can be converted. [any thread] */
    static bool supports (int inputRate) noexcept;

    /** Designs the filter and clears the history; false for an unsupported rate. [any thread] */
    bool prepare (int inputRate) noexcept;

    /** Converts n input samples (non-finite ones count as silence) and writes the converted ones to
        output, which must hold n * outputRate / inputRate + 1 samples; returns how many were written.
        [processing thread] */
    int process (const float* input, int n, float* output) noexcept;

private:
    // The pass band ends a little below the analysis Nyquist frequency so that the transition band
    // fits under it; the width in zero crossings sets how steep that transition is.
    static constexpr double passBandFraction = 0.9;
    static constexpr double zeroCrossingsPerSide = 8.0;
    static constexpr int maxPhases = 160; // 44100 -> 16000 is 160 / 441
    static constexpr int maxTaps = 56;

    std::array<float, maxPhases * maxTaps> coefficients{};
    std::array<float, maxTaps + maxInputBlock> buffer{};
    int upFactor = 1;
    int downFactor = 1;
    int numTaps = 1;
    int nextPosition = 0;
    int nextPhase = 0;
};

} // namespace kolu::dialogue
