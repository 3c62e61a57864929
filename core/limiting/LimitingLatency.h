#pragma once

#include "resampling/Resampler.h"

#include <stdexcept>

namespace kolu
{

/** The latency, in input-rate samples, of the limiting chain upsample → limiter → downsample: output
    sample j is input sample j once the stream has started this late. The bypass delay line and the
    reported latency both use it, so the limited and unlimited paths line up to the sample.

    The resamplers start their output late by their filters' delays: upsamplerDelay input samples
    and downsamplerDelay oversampled ones. The limiter lags by lookAheadSamples - 1 oversampled
    samples, of which the downsampler, keeping every factor-th sample, costs whole input samples:

        latency = upsamplerDelay + (lookAheadSamples - 1) / factor + downsamplerDelay / factor

    Refuses a factor below 1, a look-ahead below 1 sample, negative delays and a downsampler
    delay that is not a whole number of input samples (std::invalid_argument). [any thread] */
inline int limitingLatencyInSamples (int upsamplerDelay, int lookAheadSamples, int downsamplerDelay,
                                     int oversamplingFactor)
{
    if (oversamplingFactor < 1)
        throw std::invalid_argument ("Limiting latency: the oversampling factor must be at least 1");
    if (lookAheadSamples < 1)
        throw std::invalid_argument ("Limiting latency: the look-ahead must be at least one sample");
    if (upsamplerDelay < 0 || downsamplerDelay < 0 || downsamplerDelay % oversamplingFactor != 0)
        throw std::invalid_argument ("Limiting latency: the resampler delays do not fit the oversampling factor");

    return upsamplerDelay + (lookAheadSamples - 1) / oversamplingFactor + downsamplerDelay / oversamplingFactor;
}

/** The same from the chain's own resamplers (any channel's pair; all channels have the same). [any thread] */
inline int limitingLatencyInSamples (const Resampler& upsampler, int lookAheadSamples, const Resampler& downsampler)
{
    if (upsampler.getRateRatio() != downsampler.getRateRatio() ||
        (upsampler.getRateRatio() > 1 && (!upsampler.getIsUpsampling() || downsampler.getIsUpsampling())))
        throw std::invalid_argument ("Limiting latency: the resamplers are not an up and down pair of one factor");

    return limitingLatencyInSamples (upsampler.getDelayInSamples(), lookAheadSamples, downsampler.getDelayInSamples(),
                                     upsampler.getRateRatio());
}

} // namespace kolu
