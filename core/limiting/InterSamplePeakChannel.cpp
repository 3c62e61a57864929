#include "limiting/InterSamplePeakChannel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolu
{

namespace
{
// Taps of the half-way interpolator for the samples 0.5, 1.5, 2.5 and 3.5 away on either side:
// fitted by least squares to a flat response up to 0.23 of the rate, where it stays within
// 0.003 dB. That covers all that the resamplers pass at an oversampling factor of 2 (up to 0.227
// of the oversampled rate) and more at higher factors. The taps sum to one half per side.
constexpr std::array<float, 4> halfWayTaps{ 0.6081620493f, -0.1391070436f, 0.0366823874f, -0.0058075889f };

constexpr float largestFinite = std::numeric_limits<float>::max();

const float headroomGain = std::pow (10.0f, InterSamplePeakChannel::headroomDb / 20.0f);
} // namespace

InterSamplePeakChannel::InterSamplePeakChannel (int numChannelsToUse, int maxBlockSizeToUse)
    : numChannels (numChannelsToUse), maxBlockSize (maxBlockSizeToUse)
{
    if (numChannels < 0 || maxBlockSize < 0)
        throw std::invalid_argument (
            "The inter-sample peak detector needs a channel count and block size of at least 0");
    histories.assign ((std::size_t) numChannels * historyLength, 0.0f);
    window.assign ((std::size_t) (historyLength + maxBlockSize), 0.0f);
    halfWay.assign ((std::size_t) maxBlockSize, 0.0f);
}

void InterSamplePeakChannel::process (int numSamples, const float* const* channels, float* detector)
{
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("The inter-sample peak detector takes blocks of 0 to its prepared block size");

    // Straight loops without branches over contiguous buffers, so that they run on vectors.
    std::fill (detector, detector + numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        // window[historyLength + k] is sample k of this block, window[historyLength + k - j] the one j before it.
        float* history = histories.data() + (std::size_t) c * historyLength;
        std::copy (history, history + historyLength, window.begin());
        std::copy (channels[c], channels[c] + numSamples, window.begin() + historyLength);
        const float* x = window.data() + historyLength;

        // The point half-way between samples k - 4 and k - 3, the newest one all the taps reach.
        float* between = halfWay.data();
        for (int k = 0; k < numSamples; ++k)
            between[k] = halfWayTaps[0] * (x[k - 4] + x[k - 3]) + halfWayTaps[1] * (x[k - 5] + x[k - 2]) +
                         halfWayTaps[2] * (x[k - 6] + x[k - 1]) + halfWayTaps[3] * (x[k - 7] + x[k]);

        for (int k = 0; k < numSamples; ++k)
        {
            const float sample = x[k];
            const float point = between[k];
            float larger = std::abs (point) > std::abs (sample) ? point : sample;
            // Infinity and NaN fail this test; NaN fails every comparison, so it never wins either.
            larger = std::abs (larger) <= largestFinite ? larger : 0.0f;
            detector[k] = std::abs (larger) > std::abs (detector[k]) ? larger : detector[k];
        }
        std::copy (window.begin() + numSamples, window.begin() + numSamples + historyLength, history);
    }

    // The headroom; a value near the largest float stays finite, so the limiter still sees it.
    for (int k = 0; k < numSamples; ++k)
        detector[k] = std::clamp (detector[k] * headroomGain, -largestFinite, largestFinite);
}

void InterSamplePeakChannel::reset() noexcept { std::fill (histories.begin(), histories.end(), 0.0f); }

} // namespace kolu
