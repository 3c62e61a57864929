/*
 * Converts one channel to 16 kHz with a polyphase windowed-sinc filter. prepare derives the up and
 * down factors from the rates' greatest common divisor and fills one row of coefficients per
 * phase. process then walks the output positions through a buffer holding the filter's history
 * followed by the new block, and carries the phase and position over to the next call.
 */
#include "RateConverter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace kolu::dialogue
{
namespace
{
double blackman (double u) noexcept // u in [-1, 1]
{
    return 0.42 + 0.5 * std::cos (std::numbers::pi * u) + 0.08 * std::cos (2.0 * std::numbers::pi * u);
}

double sinc (double x) noexcept { return x == 0.0 ? 1.0 : std::sin (std::numbers::pi * x) / (std::numbers::pi * x); }
} // namespace

bool RateConverter::supports (int inputRate) noexcept
{
    return inputRate == 32000 || inputRate == 44100 || inputRate == 48000;
}

bool RateConverter::prepare (int inputRate) noexcept
{
    if (!supports (inputRate))
        return false;

    // For example, 44100 and 16000 share 100, giving 160 phases and a step of 441 input samples;
    // 48000 gives 1 and 3, and 32000 gives 1 and 2.
    const int common = std::gcd (inputRate, outputRate);
    upFactor = outputRate / common;
    downFactor = inputRate / common;

    // Cut-off relative to the input rate, and the filter's half width in input samples.
    const double cutoff = passBandFraction * 0.5 * outputRate / inputRate;
    const double halfWidth = zeroCrossingsPerSide / (2.0 * cutoff);
    // At 48000 Hz the cut-off is 0.15, the half width 26.7 samples and the filter 55 taps; at
    // 44100 Hz it is 51 taps.
    numTaps = std::min (maxTaps, 2 * static_cast<int> (std::ceil (halfWidth)) + 1);
    const double centre = 0.5 * (numTaps - 1);

    // Phase p gives the output that lies p / upFactor input samples after the newest input used.
    for (int phase = 0; phase < upFactor; ++phase)
    {
        for (int tap = 0; tap < numTaps; ++tap)
        {
            const double distance = static_cast<double> (phase) / upFactor + tap - centre;
            const double u = distance / (centre + 1.0);
            const double value =
                std::abs (u) < 1.0 ? 2.0 * cutoff * sinc (2.0 * cutoff * distance) * blackman (u) : 0.0;
            coefficients[static_cast<std::size_t> (phase * maxTaps + tap)] = static_cast<float> (value);
        }
    }

    buffer.fill (0.0f);
    // The first output centres its newest tap on the first new input, with zeros as history.
    nextPosition = numTaps - 1;
    nextPhase = 0;
    return true;
}

int RateConverter::process (const float* input, int n, float* output) noexcept
{
    n = std::clamp (n, 0, maxInputBlock);
    const int history = numTaps - 1;
    for (int i = 0; i < n; ++i)
        buffer[static_cast<std::size_t> (history + i)] = std::isfinite (input[i]) ? input[i] : 0.0f;

    int written = 0;
    const int last = history + n - 1;
    // At 48000 Hz each output steps 3 inputs, so 960 inputs give 320 outputs.
    while (nextPosition <= last)
    {
        const float* taps = coefficients.data() + nextPhase * maxTaps;
        const float* newest = buffer.data() + nextPosition;
        float sum = 0.0f;
        for (int tap = 0; tap < numTaps; ++tap)
            sum += taps[tap] * newest[-tap];
        output[written++] = sum;

        nextPhase += downFactor;
        nextPosition += nextPhase / upFactor;
        nextPhase %= upFactor;
    }

    // Keep the newest inputs as the next block's history.
    std::copy (buffer.begin() + n, buffer.begin() + n + history, buffer.begin());
    // Rebases the position onto the shifted buffer, so the fraction left over carries into the
    // next block.
    nextPosition -= n;
    return written;
}

} // namespace kolu::dialogue
