/*
 * Lends the meter a helper pool of one per channel beyond the first, clamped to 0–maxHelpers (mono
 * 0, six channels 3), until destruction.
 */
#include "PassChannelHelpers.h"

#include <algorithm>

namespace kolu
{

PassChannelHelpers::PassChannelHelpers (MeteringCore& meterToHelp, int numChannels)
    : meter (meterToHelp), upsampling (std::clamp (numChannels - 1, 0, maxHelpers))
{
    meter.setUpsamplingHelpers (&upsampling);
}

PassChannelHelpers::~PassChannelHelpers() { meter.setUpsamplingHelpers (nullptr); }

} // namespace kolu
