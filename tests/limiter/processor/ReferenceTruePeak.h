/*
 * Measures a multichannel float signal with libebur128 as an independent reference. Samples from
 * the given start offset onward are interleaved frame by frame and fed in one call. The largest
 * per-channel true peak is then converted to dBTP, and the integrated loudness is read alongside
 * it.
 */
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kolu::test
{
/** The reference meter's (libebur128) largest true peak over the channels, in dBTP, and its
    integrated loudness. */
struct ReferenceLevels
{
    double truePeakDb = 0.0;
    double loudness = 0.0;
};

inline ReferenceLevels measureReference (const std::vector<std::vector<float>>& channels, double sampleRate,
                                         std::size_t from = 0)
{
    const auto numChannels = static_cast<unsigned> (channels.size());
    // ebur128_destroy takes a pointer to the pointer, so the deleter passes the address of its
    // argument.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init (numChannels, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    if (state == nullptr)
        throw std::runtime_error ("reference meter could not be made");

    // When from is at or past the end, length is 0 and no frames are fed.
    const std::size_t length = channels[0].size() > from ? channels[0].size() - from : 0;
    std::vector<float> interleaved (length * numChannels);
    for (std::size_t i = 0; i < length; ++i)
        for (unsigned c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = channels[c][from + i];
    ebur128_add_frames_float (state.get(), interleaved.data(), length);

    ReferenceLevels levels;
    double peak = 0.0;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state.get(), c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    // The floor at 1e-20 makes silence come out as -400 dBTP instead of log10(0).
    levels.truePeakDb = 20.0 * std::log10 (std::max (peak, 1e-20));
    ebur128_loudness_global (state.get(), &levels.loudness);
    return levels;
}
} // namespace kolu::test
