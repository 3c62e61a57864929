#include "weighting/LoudnessFilter.h"

#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
int checkedChannelCount (int numChannels)
{
    if (numChannels < 0)
        throw std::invalid_argument ("A loudness filter needs a channel count of zero or more");
    return numChannels;
}

float checkedSampleRate (float sampleRate)
{
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0f)
        throw std::invalid_argument ("A loudness filter needs a positive sample rate");
    return sampleRate;
}
} // namespace

LoudnessFilter::LoudnessFilter (int channelCount, float rate)
    : numChannels (checkedChannelCount (channelCount)), sampleRate (checkedSampleRate (rate))
{
}

} // namespace kolu
