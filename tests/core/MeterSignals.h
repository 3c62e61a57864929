#pragma once

#include "support/Signals.h"
#include "weighting/KWeightingFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kolu::test
{
/** The peak amplitude at which a sine of this frequency, K-weighted, measures the given loudness in one
    channel of weight 1. Worked out through the filter itself, so the reading does not depend on a
    rounded figure for the filter's gain. */
inline double sineAmplitudeForLoudness (double loudness, double sampleRate, double frequency)
{
    const auto numSamples = static_cast<std::size_t> (2 * sampleRate);
    auto sine = makeSine (sampleRate, frequency, 1.0, numSamples);
    KWeightingFilter filter (1, static_cast<float> (sampleRate));
    float* channels[] = { sine.data() };
    filter.process (static_cast<int> (numSamples), channels);

    double sumOfSquares = 0.0;
    for (std::size_t i = numSamples / 2; i < numSamples; ++i) // after the filter has settled
        sumOfSquares += static_cast<double> (sine[i]) * sine[i];
    const double unitPower = sumOfSquares / static_cast<double> (numSamples - numSamples / 2);
    return std::sqrt (std::pow (10.0, (loudness + 0.691) / 10.0) / unitPower);
}

/** Feeds a signal block by block, the same signal in every channel. Calls afterBlock (samples) after each. */
template <typename Meter, typename AfterBlock>
void processInBlocks (Meter& meter, const std::vector<float>& signal, int numChannels, int blockSize,
                      AfterBlock&& afterBlock)
{
    std::vector<std::vector<float>> buffers (static_cast<std::size_t> (numChannels),
                                             std::vector<float> (static_cast<std::size_t> (blockSize)));
    std::vector<float*> channels;
    for (auto& buffer : buffers)
        channels.push_back (buffer.data());

    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t> (blockSize))
    {
        const auto count = std::min (signal.size() - start, static_cast<std::size_t> (blockSize));
        for (auto& buffer : buffers)
            std::copy_n (signal.begin() + static_cast<std::ptrdiff_t> (start), count, buffer.begin());
        meter.ProcessBlock (static_cast<int> (count), channels.data());
        afterBlock (static_cast<int> (count));
    }
}
} // namespace kolu::test
