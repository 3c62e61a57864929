#pragma once

// Programme-like test material: noise with a slowly changing level, optionally with short loud transients that
// set the true peak far above what the loudness suggests.
#include "AudioFileHelpers.h"
#include "support/Signals.h"

#include <cmath>
#include <numbers>

namespace kolu::test
{
struct ProgrammeSpec
{
    double sampleRate = 48000.0;
    double seconds = 12.0;
    int numChannels = 2;
    double noisePeakDb = -12.0;      // peak of the noise bed
    double transientPeakDb = -100.0; // peak of the transients; -100: none
    double transientSpacingSeconds = 2.0;
};

inline Channels makeProgramme (const ProgrammeSpec& spec)
{
    const auto length = static_cast<std::size_t> (spec.seconds * spec.sampleRate);
    const auto noisePeak = decibelsToGain (spec.noisePeakDb);
    const auto transientPeak = decibelsToGain (spec.transientPeakDb);
    const auto transientLength = static_cast<std::size_t> (0.008 * spec.sampleRate);
    const auto spacing = static_cast<std::size_t> (spec.transientSpacingSeconds * spec.sampleRate);

    Channels channels;
    for (int channel = 0; channel < spec.numChannels; ++channel)
    {
        auto noise = makePinkNoise (length, noisePeak, 0x9e3779b9u + 7919u * static_cast<std::uint32_t> (channel));
        for (std::size_t i = 0; i < length; ++i)
        {
            // A level that wanders by a few dB every few seconds, like a programme.
            const double t = static_cast<double> (i) / spec.sampleRate;
            const double envelope = 0.75 + 0.25 * std::sin (2.0 * std::numbers::pi * t / (3.0 + channel));
            noise[i] = static_cast<float> (noise[i] * envelope);
            if (spec.transientPeakDb > -100.0 && i % spacing >= spacing / 2 &&
                i % spacing < spacing / 2 + transientLength)
            {
                const double phase =
                    2.0 * std::numbers::pi * 2500.0 * static_cast<double> (i % spacing) / spec.sampleRate;
                noise[i] = static_cast<float> (noise[i] * 0.2 + transientPeak * 0.8 * std::sin (phase + channel));
            }
        }
        channels.push_back (std::move (noise));
    }
    return channels;
}
} // namespace kolu::test
