#include "Resampler.h"

#include "ResamplingFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
int wholeRatioOf (float sourceRate, float destinationRate)
{
    if (!(std::isfinite (sourceRate) && std::isfinite (destinationRate) && sourceRate > 0.0f && destinationRate > 0.0f))
        throw std::invalid_argument ("Resampler: sample rates must be positive and finite");

    const double larger = std::max (sourceRate, destinationRate);
    const double smaller = std::min (sourceRate, destinationRate);
    const double ratio = std::round (larger / smaller);

    if (ratio * smaller != larger)
        throw std::invalid_argument ("Resampler: the ratio of " + std::to_string (sourceRate) + " Hz to " +
                                     std::to_string (destinationRate) + " Hz is not a whole number");

    if (ratio > Resampler::maxRateRatio)
        throw std::invalid_argument ("Resampler: a ratio above " + std::to_string (Resampler::maxRateRatio) +
                                     " is not supported");

    return static_cast<int> (ratio);
}

int checkedMaxInputLength (int maxInputLength)
{
    if (maxInputLength < 0)
        throw std::invalid_argument ("Resampler: the largest input block cannot be negative");
    return maxInputLength;
}

// The most outputs numInput inputs can make, whatever the phase of the downsampler.
int maxOutputsFor (int numInput, int ratio, bool upsampling)
{
    if (upsampling)
        return numInput * ratio;
    return (numInput + ratio - 1) / ratio;
}

// Sixteen independent partial sums: the compiler keeps them in four vector registers, so the
// multiply-adds of one step do not wait for each other. A fixed-length inner loop vectorises at
// -O2 without licence to reorder floating-point sums; the order, and so the result, is the same
// on every run.
float innerProduct (const float* __restrict a, const float* __restrict b, int n) noexcept
{
    constexpr int lanes = 16;
    float partial[lanes] = {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
#pragma GCC unroll 16
        for (int lane = 0; lane < lanes; ++lane)
            partial[lane] += a[i + lane] * b[i + lane];

    // Fold the partial sums in halves, which keeps the folding in vector registers too.
    for (int width = lanes / 2; width >= 1; width /= 2)
#pragma GCC unroll 8
        for (int lane = 0; lane < width; ++lane)
            partial[lane] += partial[lane + width];

    float sum = partial[0];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}
} // namespace

Resampler::Resampler (float sourceRate, float destinationRate, int maxInputLengthToUse)
    : rateRatio (wholeRatioOf (sourceRate, destinationRate)), isUpsampling (sourceRate < destinationRate),
      maxInputLength (checkedMaxInputLength (maxInputLengthToUse)),
      // One call with maxOutput 0 can always park its whole output; at least one slot, so that
      // the queue's index arithmetic never meets a capacity of 0.
      fifoCapacity (std::max (1, maxOutputsFor (maxInputLength, rateRatio, isUpsampling))), fifo (fifoCapacity)
{
    const auto prototype = ResamplingFilterDesign::designLowPass (rateRatio, halfLengthPerPhase);
    const int numTaps = static_cast<int> (prototype.size());

    if (rateRatio == 1)
    {
        tapsPerBranch = 1;
        coefficients = { 1.0f };
    }
    else if (isUpsampling)
    {
        // Branch p makes the outputs at phase p / ratio between two inputs from the taps
        // p, p + ratio, p + 2 ratio, ...; the gain of ratio restores the level lost by
        // inserting ratio - 1 zeros between the inputs.
        tapsPerBranch = (numTaps + rateRatio - 1) / rateRatio;
        coefficients.assign (static_cast<std::size_t> (rateRatio * tapsPerBranch), 0.0f);
        for (int branch = 0; branch < rateRatio; ++branch)
            for (int j = 0; j < tapsPerBranch; ++j)
            {
                const int tap = branch + j * rateRatio;
                if (tap < numTaps)
                    coefficients[static_cast<std::size_t> (branch * tapsPerBranch + tapsPerBranch - 1 - j)] =
                        static_cast<float> (rateRatio * prototype[static_cast<std::size_t> (tap)]);
            }
    }
    else
    {
        tapsPerBranch = numTaps;
        coefficients.resize (static_cast<std::size_t> (numTaps));
        for (int t = 0; t < numTaps; ++t)
            coefficients[static_cast<std::size_t> (numTaps - 1 - t)] =
                static_cast<float> (prototype[static_cast<std::size_t> (t)]);
    }

    historyLength = tapsPerBranch - 1;
    history.assign (static_cast<std::size_t> (historyLength + converterBlockLength), 0.0f);
    converted.assign (static_cast<std::size_t> (maxOutputsFor (converterBlockLength, rateRatio, isUpsampling)), 0.0f);
    inputsBeforeOutput = initialInputsBeforeOutput();
}

int Resampler::initialInputsBeforeOutput() const noexcept
{
    // Dropping the filter's first ratio * m (upsampling) or m (downsampling) outputs removes its
    // group delay; both come to skipping outputs for the first getDelayInSamples inputs.
    return getDelayInSamples();
}

int Resampler::getDelayInSamples() const noexcept
{
    if (rateRatio == 1)
        return 0;
    return isUpsampling ? halfLengthPerPhase : rateRatio * halfLengthPerPhase;
}

int Resampler::getNumOutputsFor (int numInput) const noexcept
{
    if (numInput <= 0)
        return 0;
    if (rateRatio == 1)
        return numInput;
    if (isUpsampling)
        return rateRatio * std::max (0, numInput - inputsBeforeOutput);
    if (numInput <= inputsBeforeOutput)
        return 0;
    return (numInput - 1 - inputsBeforeOutput) / rateRatio + 1;
}

void Resampler::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    fifo.clear();
    inputsBeforeOutput = initialInputsBeforeOutput();
}

int Resampler::process (const float* input, float* output, int numInput, int maxOutput)
{
    numInput = std::max (0, numInput);
    maxOutput = std::max (0, maxOutput);

    // Check first, so that a call that cannot keep its surplus changes nothing at all.
    const int fromFifo = std::min (fifo.count, maxOutput);
    const int produced = getNumOutputsFor (numInput);
    const int surplus = std::max (0, fromFifo + produced - maxOutput);
    if (fifo.count - fromFifo + surplus > fifoCapacity)
        throw std::runtime_error (
            "Too many ouput samples received from resampling implementation, cannot fit into internal buffer");

    int written = 0;
    while (written < fromFifo)
        output[written++] = fifo.pop();

    for (int start = 0; start < numInput; start += converterBlockLength)
    {
        const int chunkLength = std::min (converterBlockLength, numInput - start);
        const int numConverted = convertChunk (input + start, chunkLength);
        const int fitting = std::min (numConverted, maxOutput - written);

        std::copy (converted.data(), converted.data() + fitting, output + written);
        written += fitting;

        for (int i = fitting; i < numConverted; ++i)
            fifo.push (converted[static_cast<std::size_t> (i)]);
    }

    return written;
}

int Resampler::convertChunk (const float* input, int numInput) noexcept
{
    if (rateRatio == 1)
    {
        std::copy (input, input + numInput, converted.data());
        return numInput;
    }

    std::copy (input, input + numInput, history.data() + historyLength);
    const int numConverted = isUpsampling ? upsampleChunk (numInput) : downsampleChunk (numInput);

    // Keep the newest historyLength inputs for the next chunk.
    std::copy (history.data() + numInput, history.data() + numInput + historyLength, history.data());
    return numConverted;
}

int Resampler::upsampleChunk (int numInput) noexcept
{
    const int skipped = std::min (inputsBeforeOutput, numInput);
    inputsBeforeOutput -= skipped;

    int numConverted = 0;
    for (int i = skipped; i < numInput; ++i)
    {
        // The window ending at input i: history[i .. i + tapsPerBranch - 1].
        const float* window = history.data() + i;
        for (int branch = 0; branch < rateRatio; ++branch)
            converted[static_cast<std::size_t> (numConverted++)] =
                innerProduct (coefficients.data() + branch * tapsPerBranch, window, tapsPerBranch);
    }
    return numConverted;
}

int Resampler::downsampleChunk (int numInput) noexcept
{
    int numConverted = 0;
    int i = inputsBeforeOutput;
    for (; i < numInput; i += rateRatio)
        converted[static_cast<std::size_t> (numConverted++)] =
            innerProduct (coefficients.data(), history.data() + i, tapsPerBranch);

    inputsBeforeOutput = i - numInput;
    return numConverted;
}
