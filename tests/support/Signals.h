#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kolu::test
{
/** A sine of the given peak amplitude, frequency and length, starting at phase 0. */
inline std::vector<float> makeSine (double sampleRate, double frequency, double amplitude, std::size_t numSamples)
{
    std::vector<float> out (numSamples);
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (std::size_t i = 0; i < numSamples; ++i)
        out[i] = static_cast<float> (amplitude * std::sin (w * static_cast<double> (i)));
    return out;
}

/** A unit impulse at the given position. */
inline std::vector<float> makeImpulse (std::size_t numSamples, std::size_t position, float value = 1.0f)
{
    std::vector<float> out (numSamples, 0.0f);
    if (position < numSamples)
        out[position] = value;
    return out;
}

/** Deterministic white noise in [-amplitude, amplitude] from a fixed seed (xorshift). */
inline std::vector<float> makeWhiteNoise (std::size_t numSamples, double amplitude, std::uint32_t seed = 0x12345678u)
{
    std::vector<float> out (numSamples);
    std::uint32_t state = seed == 0 ? 1u : seed;
    for (auto& s : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        s = static_cast<float> (amplitude * (static_cast<double> (state) / 2147483647.5 - 1.0));
    }
    return out;
}

/** Deterministic pink noise (Paul Kellet's filter over white noise), scaled to the given peak. */
inline std::vector<float> makePinkNoise (std::size_t numSamples, double peak, std::uint32_t seed = 0x9e3779b9u)
{
    auto white = makeWhiteNoise (numSamples, 1.0, seed);
    std::vector<float> out (numSamples);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, maxAbs = 1e-30;
    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const double w = white[i];
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        out[i] = static_cast<float> (p);
        maxAbs = std::max (maxAbs, std::abs (p));
    }
    for (auto& s : out)
        s = static_cast<float> (s * peak / maxAbs);
    return out;
}

inline double decibelsToGain (double dB) { return std::pow (10.0, dB / 20.0); }

} // namespace kolu::test
