#include "weighting/LoudnessFilter.h"

#include "buffers/ChannelCount.h"

#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
float checkedSampleRate (float sampleRate)
{
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0f)
        throw std::invalid_argument ("A loudness filter needs a positive sample rate");
    return sampleRate;
}
} // namespace

LoudnessFilter::LoudnessFilter (int channelCount, float rate)
    : numChannels (checkedChannelCount (channelCount, "A loudness filter")), sampleRate (checkedSampleRate (rate))
{
}

} // namespace kolu
