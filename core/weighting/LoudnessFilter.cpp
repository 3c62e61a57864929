/*
 * Base of the weightings: validates the channel count and sample rate once at construction, and
 * offers a generic processAddingSquares built on the subclass's in-place process, which copies
 * input to output, sums the input's squares, filters and then sums the output's squares in double.
 */
#include "weighting/LoudnessFilter.h"

#include "buffers/ChannelCount.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

namespace
{
// NaN and both infinities fail isfinite, so they throw along with zero and negative rates.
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

void LoudnessFilter::processAddingSquares (int numSamples, const float* const* input, float** output,
                                           float* inputSquareSums, double* outputSquareSums)
{
    if (numSamples <= 0)
        return;
    const bool withSums = inputSquareSums != nullptr && outputSquareSums != nullptr;
    for (int c = 0; c < numChannels; ++c)
    {
        // Skipped when input and output are the same buffer, so in-place use works; the input
        // squares are then read from output, which holds the unfiltered values until process runs.
        if (output[c] != input[c])
            std::copy (input[c], input[c] + numSamples, output[c]);
        if (withSums)
            for (int i = 0; i < numSamples; ++i)
                inputSquareSums[c] += output[c][i] * output[c][i];
    }
    // Runs after the input sums, so those see the values before weighting.
    process (numSamples, output);
    if (withSums)
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                outputSquareSums[c] += static_cast<double> (output[c][i]) * static_cast<double> (output[c][i]);
}

} // namespace kolu
