#pragma once

#include "resampling/Resampler.h"

#include <stdexcept>

namespace kolu
{

/** The latency, in input-rate samples, of the limiting chain upsample → limiter → downsample:
    the number of samples by which its output stream starts late, so that output sample j is
    input sample j. The bypass delay line and the reported latency both use it, so that the
    limited and the unlimited path line up sample-exactly.

    The resamplers remove their filters' group delay and only start their output late:
    upsamplerDelay input samples for the upsampler, downsamplerDelay oversampled samples for the
    downsampler. The limiter's output lags by lookAheadSamples - 1 oversampled samples. The
    downsampler makes an output at every factor-th sample it receives, so the limiter's lag
    costs whole input samples, rounded down:

        latency = upsamplerDelay + (lookAheadSamples - 1) / factor + downsamplerDelay / factor

    This differs by design from the formula used with the sample-rate converter this chain replaced
    (its delay table plus a fixed 486 samples, and the whole look-ahead): those numbers described
    that converter's filters. Ours are our own filters' exact delays and the limiter's exact lag,
    so the reported latency is the delay the audio really has, to the sample.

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
