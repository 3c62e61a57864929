#pragma once

#include "core/TestProgramme.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kolu::test
{
/** What the reference meter (libebur128) reports for a whole programme. */
struct ReferenceReadings
{
    double integratedLoudness = 0.0;
    double loudnessRange = 0.0; // the reference's own: short-term values taken once a second
    double maxTruePeak = 0.0;   // dBTP, the largest of the channels

    // Loudness range over the reference's short-term loudness taken every 100 ms, as our meter takes it.
    double loudnessRangeAt10Hz = 0.0;
};

/** Loudness range of a series of short-term values: absolute gate -70 LUFS, relative gate 20 LU below the
    power mean of what passes it, then the 10th and 95th percentile of the rest. A percentile p of n values
    is the k-th smallest with k = ceil (p × n), the first value at which p of the values are reached, as our
    meter reads it; the reference meter's own range takes the value at rank round ((n - 1) × p) + 1, one
    rank apart at most, which on sparse distributions moves the range by a few tenths. 0 when nothing
    passes. */
inline double loudnessRangeOf (const std::vector<double>& shortTerm)
{
    double powerSum = 0.0;
    int count = 0;
    for (double v : shortTerm)
        if (v > -70.0)
        {
            powerSum += std::pow (10.0, v / 10.0);
            ++count;
        }
    if (count == 0)
        return 0.0;
    const double relativeGate = 10.0 * std::log10 (powerSum / count) - 20.0;
    std::vector<double> gated;
    for (double v : shortTerm)
        if (v > -70.0 && v >= relativeGate)
            gated.push_back (v);
    std::sort (gated.begin(), gated.end());
    const auto percentile = [&] (double fraction)
    {
        const auto rank = static_cast<std::size_t> (std::ceil (fraction * static_cast<double> (gated.size()) - 1e-9));
        return gated[std::clamp<std::size_t> (rank, 1, gated.size()) - 1];
    };
    return percentile (0.95) - percentile (0.10);
}

/** The reference meter's name for the speaker an audio channel feeds: same weights as ours, LFE unused. */
inline int referenceChannelFor (Channel channel)
{
    switch (channel)
    {
        case mono:
        case C:
            return EBUR128_CENTER;
        case L:
            return EBUR128_LEFT;
        case R:
            return EBUR128_RIGHT;
        case Ls:
            return EBUR128_LEFT_SURROUND;
        case Rs:
            return EBUR128_RIGHT_SURROUND;
        case LFE:
            return EBUR128_UNUSED;
        default:
            return EBUR128_Mp110; // another surround or height speaker: weight 1.41 in both meters
    }
}

struct ReferenceStateDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};
using ReferenceState = std::unique_ptr<ebur128_state, ReferenceStateDeleter>;

/** A reference meter set up for integrated loudness, loudness range and true peak of a layout. */
inline ReferenceState makeReferenceMeter (ChannelConfigurationType layout, double sampleRate, int extraModes = 0)
{
    const ChannelConfiguration configuration (layout);
    ReferenceState state (ebur128_init (static_cast<unsigned> (configuration.channels.size()),
                                        static_cast<unsigned long> (sampleRate),
                                        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | extraModes));
    if (state == nullptr)
        throw std::runtime_error ("the reference meter cannot be set up");
    for (std::size_t ch = 0; ch < configuration.channels.size(); ++ch)
        ebur128_set_channel (state.get(), static_cast<unsigned> (ch), referenceChannelFor (configuration.channels[ch]));
    return state;
}

/** Feeds interleaved frames; the reference meter keeps no pointer to them. */
inline void addReferenceFrames (ebur128_state* state, const float* interleaved, std::size_t frames)
{
    if (ebur128_add_frames_float (state, interleaved, frames) != EBUR128_SUCCESS)
        throw std::runtime_error ("the reference meter refused a block");
}

/** The largest true peak of the channels in dBTP; −infinity for silence. */
inline double readReferenceMaxTruePeak (ebur128_state* state, int numChannels)
{
    double peak = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state, static_cast<unsigned> (ch), &channelPeak) != EBUR128_SUCCESS)
            throw std::runtime_error ("the reference meter has no true peak");
        peak = std::max (peak, channelPeak);
    }
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}

inline ReferenceReadings readReferenceMeter (ebur128_state* state, int numChannels)
{
    ReferenceReadings readings;
    if (ebur128_loudness_global (state, &readings.integratedLoudness) != EBUR128_SUCCESS ||
        ebur128_loudness_range (state, &readings.loudnessRange) != EBUR128_SUCCESS)
        throw std::runtime_error ("the reference meter has no result");
    readings.maxTruePeak = readReferenceMaxTruePeak (state, numChannels);
    return readings;
}

/** Measures a programme with the reference meter, fed in 100 ms blocks so that its short-term loudness
    can be read after each one, from the first full 3 s window on. */
inline ReferenceReadings measureWithReference (const Programme& programme)
{
    auto state = makeReferenceMeter (programme.layout, programme.sampleRate, EBUR128_MODE_S);
    const auto numChannels = static_cast<std::size_t> (programme.numChannels());
    const auto block = static_cast<std::size_t> (std::lround (programme.sampleRate / 10.0));
    const std::size_t blocksPerShortTermWindow = 30;
    std::vector<float> interleaved (block * numChannels);
    std::vector<double> shortTerm;

    const auto total = programme.numSamples();
    for (std::size_t start = 0, blockNumber = 1; start < total; start += block, ++blockNumber)
    {
        const auto count = std::min (block, total - start);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t ch = 0; ch < numChannels; ++ch)
                interleaved[i * numChannels + ch] = programme.channels[ch][start + i];
        addReferenceFrames (state.get(), interleaved.data(), count);

        double value = 0.0;
        if (count == block && blockNumber >= blocksPerShortTermWindow &&
            ebur128_loudness_shortterm (state.get(), &value) == EBUR128_SUCCESS)
            shortTerm.push_back (value);
    }
    auto readings = readReferenceMeter (state.get(), programme.numChannels());
    readings.loudnessRangeAt10Hz = loudnessRangeOf (shortTerm);
    return readings;
}

} // namespace kolu::test
