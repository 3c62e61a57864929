#pragma once

#include "presets/ChannelConfiguration.h"
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace kolu::test
{
/** A multichannel programme made in code: one vector of samples per channel, all of one length. */
struct Programme
{
    double sampleRate = 48000.0;
    ChannelConfigurationType layout = Stereo;
    std::vector<std::vector<float>> channels;

    std::size_t numSamples() const { return channels.empty() ? 0 : channels.front().size(); }
    int numChannels() const { return static_cast<int> (channels.size()); }
    double seconds() const { return static_cast<double> (numSamples()) / sampleRate; }
};

/** Appends sections of tones, silence and noise to a programme. Durations are rounded to whole samples
    at the programme's rate. Tones keep their phase across sections, so a level step is a change of
    amplitude only, as in a test signal made from one continuous oscillator. */
class ProgrammeBuilder
{
public:
    ProgrammeBuilder (double sampleRate, ChannelConfigurationType layout)
    {
        programme.sampleRate = sampleRate;
        programme.layout = layout;
        programme.channels.resize (ChannelConfiguration (layout).channels.size());
    }

    /** A sine of the given frequency at one peak level (dBFS) on every channel. */
    ProgrammeBuilder& tone (double seconds, double frequency, double levelDb)
    {
        return tone (seconds, frequency, std::vector<double> (programme.channels.size(), levelDb));
    }

    /** A sine with one peak level per channel; minus infinity leaves a channel silent. */
    ProgrammeBuilder& tone (double seconds, double frequency, const std::vector<double>& levelsDb)
    {
        if (levelsDb.size() != programme.channels.size())
            throw std::invalid_argument ("one level per channel");
        const auto length = samplesFor (seconds);
        const double w = 2.0 * std::numbers::pi * frequency / programme.sampleRate;
        for (std::size_t ch = 0; ch < programme.channels.size(); ++ch)
        {
            const double amplitude = std::isinf (levelsDb[ch]) ? 0.0 : decibelsToGain (levelsDb[ch]);
            auto& out = programme.channels[ch];
            const auto start = out.size();
            for (std::size_t i = 0; i < length; ++i)
                out.push_back (static_cast<float> (amplitude * std::sin (w * static_cast<double> (start + i))));
        }
        return *this;
    }

    /** A sine of the given peak amplitude (linear, may exceed 1) whose first sample lies at phaseDegrees.
        Used for the true-peak signals, whose sample values depend on the phase. It fades in and out over
        fadeSeconds (raised cosine): a sine that starts or stops at full level is a step whose
        reconstruction overshoots the sine's own peak by up to 0.65 dB, and that overshoot, not the sine,
        would be the true peak. */
    ProgrammeBuilder& phasedTone (double seconds, double frequency, double peak, double phaseDegrees,
                                  double fadeSeconds = 0.02)
    {
        const auto length = samplesFor (seconds);
        const auto fadeLength = std::min (samplesFor (fadeSeconds), length / 2);
        const double w = 2.0 * std::numbers::pi * frequency / programme.sampleRate;
        const double phase = phaseDegrees * std::numbers::pi / 180.0;
        auto fade = [&] (std::size_t i)
        {
            const auto fromEdge = std::min (i, length - 1 - i);
            if (fromEdge >= fadeLength)
                return 1.0;
            return 0.5 - 0.5 * std::cos (std::numbers::pi * static_cast<double> (fromEdge) /
                                         static_cast<double> (fadeLength));
        };
        for (auto& out : programme.channels)
            for (std::size_t i = 0; i < length; ++i)
                out.push_back (static_cast<float> (fade (i) * peak * std::sin (phase + w * static_cast<double> (i))));
        return *this;
    }

    ProgrammeBuilder& silence (double seconds)
    {
        const auto length = samplesFor (seconds);
        for (auto& out : programme.channels)
            out.insert (out.end(), length, 0.0f);
        return *this;
    }

    /** Pink noise whose level follows gainDb (seconds since the start of the section), with its own
        seed per channel so that the channels are uncorrelated. The peak of the unscaled noise is
        0.5 (about -20 dB of mean power). */
    template <typename GainDb>
    ProgrammeBuilder& pinkNoise (double seconds, std::uint32_t seed, GainDb&& gainDb)
    {
        const auto length = samplesFor (seconds);
        for (std::size_t ch = 0; ch < programme.channels.size(); ++ch)
        {
            const auto noise = makePinkNoise (length, 0.5, seed + 7919u * static_cast<std::uint32_t> (ch + 1));
            auto& out = programme.channels[ch];
            for (std::size_t i = 0; i < length; ++i)
            {
                const double t = static_cast<double> (i) / programme.sampleRate;
                out.push_back (static_cast<float> (noise[i] * decibelsToGain (gainDb (t))));
            }
        }
        return *this;
    }

    /** The length so far. */
    double seconds() const { return programme.seconds(); }

    Programme build() { return std::move (programme); }

private:
    std::size_t samplesFor (double seconds) const
    {
        return static_cast<std::size_t> (std::llround (seconds * programme.sampleRate));
    }

    Programme programme;
};

} // namespace kolu::test
