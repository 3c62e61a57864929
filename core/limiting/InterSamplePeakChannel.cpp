#include "limiting/InterSamplePeakChannel.h"

#include <algorithm>
#include <array>
#include <cmath>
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

void keepLargest (float candidate, float& largest) noexcept
{
    if (std::isfinite (candidate) && std::abs (candidate) > std::abs (largest))
        largest = candidate;
}
} // namespace

InterSamplePeakChannel::InterSamplePeakChannel (int numChannelsToUse, int maxBlockSizeToUse)
    : numChannels (numChannelsToUse), maxBlockSize (maxBlockSizeToUse)
{
    if (numChannels < 0 || maxBlockSize < 0)
        throw std::invalid_argument (
            "The inter-sample peak detector needs a channel count and block size of at least 0");
    histories.assign ((std::size_t) numChannels * historyLength, 0.0f);
    window.assign ((std::size_t) (historyLength + maxBlockSize), 0.0f);
}

void InterSamplePeakChannel::process (int numSamples, const float* const* channels, float* detector)
{
    if (numSamples < 0 || numSamples > maxBlockSize)
        throw std::invalid_argument ("The inter-sample peak detector takes blocks of 0 to its prepared block size");

    std::fill (detector, detector + numSamples, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        // window[historyLength + k] is sample k of this block, window[historyLength + k - j] the one j before it.
        float* history = histories.data() + (std::size_t) c * historyLength;
        std::copy (history, history + historyLength, window.begin());
        std::copy (channels[c], channels[c] + numSamples, window.begin() + historyLength);
        const float* x = window.data() + historyLength;

        for (int k = 0; k < numSamples; ++k)
        {
            // The point half-way between samples k - 4 and k - 3, the newest one all its taps reach.
            float halfWay = 0.0f;
            for (int j = 0; j < 4; ++j)
                halfWay += halfWayTaps[(std::size_t) j] * (x[k - 4 - j] + x[k - 3 + j]);
            keepLargest (x[k], detector[k]);
            keepLargest (halfWay, detector[k]);
        }
        std::copy (window.begin() + numSamples, window.begin() + numSamples + historyLength, history);
    }
}

void InterSamplePeakChannel::reset() noexcept { std::fill (histories.begin(), histories.end(), 0.0f); }

} // namespace kolu
