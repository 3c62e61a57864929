#pragma once

#include "support/Signals.h"
#include "weighting/LoudnessFilter.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kolu::test
{
/** Runs a channel through a filter in blocks of the given size (the last one may be shorter). */
inline void processInBlocks (LoudnessFilter& filter, std::vector<float>& channel, int blockSize)
{
    for (std::size_t start = 0; start < channel.size(); start += static_cast<std::size_t> (blockSize))
    {
        float* data = channel.data() + start;
        const auto n = static_cast<int> (std::min (channel.size() - start, static_cast<std::size_t> (blockSize)));
        filter.process (n, &data);
    }
}

/** The settled gain of a one-channel filter at a frequency, in dB: a unit sine runs through the
    filter long enough for the slowest section to settle, then the output is correlated with the
    sine and cosine over whole periods, so that residual transients and noise barely count. */
inline double measureGainDb (LoudnessFilter& filter, double sampleRate, double frequency)
{
    const auto settle = static_cast<std::size_t> (sampleRate); // 1 s
    const auto periods = std::max (20.0, std::round (0.25 * frequency));
    const auto measure = static_cast<std::size_t> (std::round (periods * sampleRate / frequency));
    auto signal = makeSine (sampleRate, frequency, 1.0, settle + measure);
    processInBlocks (filter, signal, 4096);

    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double inPhase = 0.0, quadrature = 0.0;
    for (std::size_t i = settle; i < signal.size(); ++i)
    {
        inPhase += signal[i] * std::sin (w * static_cast<double> (i));
        quadrature += signal[i] * std::cos (w * static_cast<double> (i));
    }
    const double amplitude = 2.0 * std::hypot (inPhase, quadrature) / static_cast<double> (measure);
    return 20.0 * std::log10 (amplitude);
}
/** The gain in dB, at a frequency given as a fraction of the lower rate, of an upsampler's impulse response of
    numTaps taps at the higher rate: the response divided by the factor, as the prototype filter. */
inline double upsamplerResponseGainDb (const std::vector<float>& response, int numTaps, int factor, double fraction)
{
    std::complex<double> sum = 0.0;
    for (int t = 0; t < numTaps; ++t)
        sum += static_cast<double> (response[static_cast<std::size_t> (t)]) / factor *
               std::polar (1.0, -2.0 * std::numbers::pi * fraction * t / factor);
    return 20.0 * std::log10 (std::abs (sum));
}

} // namespace kolu::test
