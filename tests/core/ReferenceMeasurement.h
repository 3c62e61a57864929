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
    double loudnessRange = 0.0;
    double maxTruePeak = 0.0; // dBTP, the largest of the channels
};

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
inline ReferenceState makeReferenceMeter (ChannelConfigurationType layout, double sampleRate)
{
    const ChannelConfiguration configuration (layout);
    ReferenceState state (ebur128_init (static_cast<unsigned> (configuration.channels.size()),
                                        static_cast<unsigned long> (sampleRate),
                                        EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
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

inline ReferenceReadings readReferenceMeter (ebur128_state* state, int numChannels)
{
    ReferenceReadings readings;
    if (ebur128_loudness_global (state, &readings.integratedLoudness) != EBUR128_SUCCESS ||
        ebur128_loudness_range (state, &readings.loudnessRange) != EBUR128_SUCCESS)
        throw std::runtime_error ("the reference meter has no result");

    double peak = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state, static_cast<unsigned> (ch), &channelPeak) != EBUR128_SUCCESS)
            throw std::runtime_error ("the reference meter has no true peak");
        peak = std::max (peak, channelPeak);
    }
    readings.maxTruePeak = peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
    return readings;
}

/** Measures a programme with the reference meter in blocks of blockSize frames. */
inline ReferenceReadings measureWithReference (const Programme& programme, int blockSize = 8192)
{
    auto state = makeReferenceMeter (programme.layout, programme.sampleRate);
    const auto numChannels = static_cast<std::size_t> (programme.numChannels());
    const auto block = static_cast<std::size_t> (blockSize);
    std::vector<float> interleaved (block * numChannels);

    const auto total = programme.numSamples();
    for (std::size_t start = 0; start < total; start += block)
    {
        const auto count = std::min (block, total - start);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t ch = 0; ch < numChannels; ++ch)
                interleaved[i * numChannels + ch] = programme.channels[ch][start + i];
        addReferenceFrames (state.get(), interleaved.data(), count);
    }
    return readReferenceMeter (state.get(), programme.numChannels());
}

} // namespace kolu::test
