#pragma once

// Programme-like test material: noise with a slowly changing level, optionally with short loud transients that
// set the true peak far above what the loudness suggests.
#include "AudioFileHelpers.h"
#include "support/Signals.h"

#include <algorithm>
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
// Syllables of a voiced sound (a 140 Hz buzz through a slowly moving resonance) at about four a second, in
// phrases with pauses between them.
inline Channels makeSpeech (double rate, double seconds)
{
    const auto length = static_cast<std::size_t> (rate * seconds);
    std::vector<float> voice (length);
    const auto noise = makeWhiteNoise (length, 0.05, 0x2545f491u);
    double phase = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double inPhrase = std::fmod (t, 3.0) < 2.2 ? 1.0 : 0.0;
        const double syllable = std::pow (std::max (0.0, std::sin (std::numbers::pi * 4.0 * t)), 2.0);
        const double pitch = 140.0 * (1.0 + 0.1 * std::sin (2.0 * std::numbers::pi * 0.7 * t));
        phase += 2.0 * std::numbers::pi * pitch / rate;
        double buzz = 0.0;
        for (int h = 1; h <= 12; ++h)
        {
            const double formant = 1.0 / (1.0 + std::pow ((h * pitch - 700.0 - 300.0 * std::sin (t * 5.0)) / 400.0, 2));
            buzz += formant * std::sin (h * phase) / h;
        }
        voice[i] = static_cast<float> (inPhrase * syllable * (0.3 * buzz + noise[i]));
    }
    return { voice, voice };
}

/** Sparse percussion, like a ride cymbal pattern: bright hits whose attack dies within a few milliseconds, a quiet
    wash after each, and near silence between them (the room's noise). Peaks reach `peakDb` (above full scale where it
   is positive, for a float file) while the integrated loudness stays near −32 LUFS: about 34 dB between loudness and
   peak. */
inline Channels makeSparsePercussion (double sampleRate, double seconds, int numChannels, double peakDb = 1.0)
{
    const auto length = static_cast<std::size_t> (seconds * sampleRate);
    const auto hitLength = static_cast<std::size_t> (1.5 * sampleRate);
    // Two hits and a pair a bar, the bar two seconds long, then the pattern again.
    const double pattern[] = { 0.0, 0.5, 0.75, 1.0 };
    const double washGain = decibelsToGain (-30.0);

    Channels channels;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        std::vector<float> out (length, 0.0f);
        int hitNumber = 0;
        for (double bar = 0.0; bar < seconds; bar += 2.0)
            for (const auto offset : pattern)
            {
                const auto start = static_cast<std::size_t> ((bar + offset) * sampleRate);
                if (start >= length)
                    continue;
                const auto noise = makeWhiteNoise (hitLength + 1, 1.0,
                                                   0x51ed27u + 977u * static_cast<std::uint32_t> (hitNumber) +
                                                       31u * static_cast<std::uint32_t> (channel));
                const double level = hitNumber % 2 == 0 ? 1.0 : 0.8;
                for (std::size_t i = 0; i < hitLength && start + i < length; ++i)
                {
                    const double t = static_cast<double> (i) / sampleRate;
                    const double bright = noise[i + 1] - noise[i]; // a first difference: the noise's highs
                    const double envelope = std::exp (-t / 0.001) + washGain * std::exp (-t / 0.3);
                    const double ping =
                        0.3 * washGain * std::sin (2.0 * std::numbers::pi * 5200.0 * t) * std::exp (-t / 0.2);
                    out[start + i] += static_cast<float> (level * (bright * envelope + ping));
                }
                ++hitNumber;
            }

        float peak = 0.0f;
        for (const auto sample : out)
            peak = std::max (peak, std::abs (sample));
        // The room's noise between the hits, as a recording has it: about −74 LUFS, under the absolute gate as
        // recorded and over it once raised by several dB.
        const auto scale = static_cast<float> (decibelsToGain (peakDb)) / peak;
        const auto roomNoise =
            makeWhiteNoise (length, decibelsToGain (-72.0), 0x2f6b1du + 131u * static_cast<std::uint32_t> (channel));
        for (std::size_t i = 0; i < length; ++i)
            out[i] = out[i] * scale + roomNoise[i];
        channels.push_back (std::move (out));
    }
    return channels;
}
} // namespace kolu::test
