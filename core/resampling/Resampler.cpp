#include "resampling/Resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace kolu
{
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

// The most outputs numInput inputs can make, whatever the phase of the downsampler.
int maxOutputsFor (int numInput, int ratio, bool upsampling)
{
    return upsampling ? numInput * ratio : (numInput + ratio - 1) / ratio;
}

// Room for all that one call with maxOutput 0 makes; at least one slot, so that the queue's index arithmetic never
// meets a capacity of 0. A block whose output count would overflow an int is refused.
int fifoCapacityFor (int maxInputLength, int ratio, bool upsampling)
{
    if (maxInputLength < 0 || maxInputLength > std::numeric_limits<int>::max() / ratio)
        throw std::invalid_argument ("Resampler: the largest input block must be from 0 to the largest int / ratio");
    return std::max (1, maxOutputsFor (maxInputLength, ratio, upsampling));
}
} // namespace

Resampler::Resampler (float sourceRate, float destinationRate, int maxInputLength,
                      const ResamplingFilterShape& filterShape)
    : rateRatio (wholeRatioOf (sourceRate, destinationRate)), isUpsampling (sourceRate < destinationRate),
      halfLength (filterShape.halfLengthPerPhase),
      fifoCapacity (fifoCapacityFor (maxInputLength, rateRatio, isUpsampling)), fifo (fifoCapacity)
{
    const auto prototype = ResamplingFilterDesign::designLowPass (rateRatio, filterShape);
    if (isUpsampling)
        fastFir = FastFirUpsamplingKernel::fastest (rateRatio, halfLength);
    else
        downsamplingFastFir = FastFirDownsamplingKernel::fastest (rateRatio, halfLength);
    // A downsampler's chunks take ratio times as many inputs, as many outputs as an upsampler's inputs. The fast FIR
    // kernels start every call with what the group before the first contributes: twice as long.
    const bool withFastFir = fastFir != nullptr || downsamplingFastFir != nullptr;
    chunkLength = converterBlockLength * (isUpsampling ? 1 : rateRatio) * (withFastFir ? 2 : 1);
    const int maxChunkOutputs = maxOutputsFor (chunkLength, rateRatio, isUpsampling);
    converted.assign (static_cast<std::size_t> (maxChunkOutputs), 0.0f);
    if (rateRatio == 1)
        return;

    // The upsampler's gain of ratio restores the level lost by inserting ratio - 1 zeros between the inputs.
    const double gain = isUpsampling ? rateRatio : 1;
    centreTap = static_cast<float> (gain * prototype[static_cast<std::size_t> (rateRatio * halfLength)]);
    if (isUpsampling)
    {
        if (fastFir != nullptr)
        {
            fastFirTaps = FastFirUpsamplingKernel::makeTaps (prototype, rateRatio, halfLength);
            fastFirWork = FastFirUpsamplingKernel::makeWork();
            historyBefore = FastFirUpsamplingKernel::readBefore;
        }
        else
            pairMirroredBranches (prototype);
        historyLength = historyBefore + 2 * halfLength;
        history.assign (static_cast<std::size_t> (historyLength + chunkLength + ResamplerKernel::readPadding), 0.0f);
    }
    else
    {
        // The frames still needed (an output window and the frame being filled) and the frames of chunksPerMove
        // chunks, each of which may begin in a frame already started.
        phaseStride =
            framesBefore + 2 * halfLength + 2 + chunksPerMove * (maxChunkOutputs + 1) + ResamplerKernel::readPadding;
        phases.assign (static_cast<std::size_t> (rateRatio * phaseStride), 0.0f);
        if (downsamplingFastFir != nullptr)
        {
            downsamplingFastFirTaps = FastFirDownsamplingKernel::makeTaps (prototype, rateRatio, halfLength);
            fastFirWork = FastFirDownsamplingKernel::makeWork();
        }
        else
            pairDownsamplingBranches (prototype);
    }
    clear();
}

void Resampler::pairMirroredBranches (const std::vector<double>& prototype)
{
    // Branch p weighs input i of its window (1 <= i <= 2m) by ratio * prototype[p + (2m - i) ratio], by symmetry
    // branch ratio - p's weight of input 2m + 1 - i. The halves are folded in double and rounded once.
    const int m = halfLength;
    const auto weight = [&] (int branch, int input)
    { return rateRatio * prototype[static_cast<std::size_t> (branch + (2 * m - input) * rateRatio)]; };

    // Sum and difference taps for each of the pairs, sum taps for the self-mirrored branch of an even ratio.
    mirroredTaps.assign (static_cast<std::size_t> ((rateRatio - 1) * m), 0.0f);
    std::vector<MirroredUpsamplingKernel::Pair> pairs;
    float* taps = mirroredTaps.data();
    for (int branch = 1; 2 * branch <= rateRatio; ++branch)
    {
        const bool selfMirrored = 2 * branch == rateRatio;
        MirroredUpsamplingKernel::Pair pair{ taps, selfMirrored ? nullptr : taps + m, branch, rateRatio - branch };
        for (int j = 0; j < m; ++j)
        {
            const double a = weight (branch, j + 1);
            const double b = weight (branch, 2 * m - j);
            taps[j] = static_cast<float> (0.5 * (a + b));
            if (!selfMirrored)
                taps[m + j] = static_cast<float> (0.5 * (a - b));
        }
        taps += selfMirrored ? m : 2 * m;
        pairs.push_back (pair);
    }

    // The pairs in calls of nearly equal size; the self-mirrored branch rides with the last one.
    const int numPairs = (rateRatio - 1) / 2;
    constexpr int maxPairs = MirroredUpsamplingKernel::maxPairs;
    const int numCalls = std::max (1, (numPairs + maxPairs - 1) / maxPairs);
    for (int call = 0, next = 0; call < numCalls; ++call)
    {
        MirroredGroup group;
        const int size = numPairs / numCalls + (call < numPairs % numCalls ? 1 : 0);
        const int end = next + size + (call == numCalls - 1 && rateRatio % 2 == 0 ? 1 : 0);
        while (next < end)
            group.pairs[static_cast<std::size_t> (group.numPairs++)] = pairs[static_cast<std::size_t> (next++)];
        mirroredGroups.push_back (group);
    }
}

int Resampler::getDelayInSamples() const noexcept
{
    return rateRatio == 1 ? 0 : isUpsampling ? halfLength : rateRatio * halfLength;
}

int Resampler::getNumOutputsFor (int numInput) const noexcept
{
    // inputsBeforeOutput is never negative: no outputs for numInput <= 0 either. Equal rates count as downsampling.
    if (numInput <= inputsBeforeOutput)
        return 0;
    if (isUpsampling)
        return rateRatio * (numInput - inputsBeforeOutput);
    return (numInput - 1 - inputsBeforeOutput) / rateRatio + 1;
}

void Resampler::clear() noexcept
{
    fifo.clear();
    // The filter starts on silence, its first window reaching halfLength samples of the lower rate into the zeros
    // before the stream. Skipping the outputs of the first getDelayInSamples inputs removes its group delay.
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (phases.begin(), phases.end(), 0.0f);
    outputFrame = framesBefore;
    outputPosition = 0;
    downsamplingCarry = {};
    writeFrame = framesBefore + halfLength;
    writePhase = 0;
    inputsBeforeOutput = getDelayInSamples();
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

    for (int start = 0; start < numInput; start += chunkLength)
    {
        const int length = std::min (chunkLength, numInput - start);
        // Straight into the caller's buffer when the whole chunk fits there.
        if (getNumOutputsFor (length) <= maxOutput - written)
        {
            written += convertChunk (input + start, length, output + written);
            continue;
        }

        const int numConverted = convertChunk (input + start, length, converted.data());
        const int fitting = std::min (numConverted, maxOutput - written);
        std::copy (converted.data(), converted.data() + fitting, output + written);
        written += fitting;
        for (int i = fitting; i < numConverted; ++i)
            fifo.push (converted[static_cast<std::size_t> (i)]);
    }
    return written;
}

int Resampler::convertChunk (const float* input, int numInput, float* target) noexcept
{
    if (rateRatio == 1)
    {
        std::copy (input, input + numInput, target);
        return numInput;
    }
    return isUpsampling ? upsampleChunk (input, numInput, target) : downsampleChunk (input, numInput, target);
}

int Resampler::upsampleChunk (const float* input, int numInput, float* target) noexcept
{
    std::copy (input, input + numInput, history.data() + historyLength);
    const int skipped = std::min (inputsBeforeOutput, numInput);
    inputsBeforeOutput -= skipped;
    const int numOutputs = numInput - skipped;
    // Output i of a branch comes from the window history[skipped + i .. + 2 halfLength], the branches' outputs
    // interleaved; branch 0's centre tap weighs slot m of the window.
    const float* const signal = history.data() + historyBefore + skipped + 1;
    if (numOutputs > 0 && fastFir != nullptr)
        fastFir (fastFirTaps, fastFirWork, signal, numOutputs, outputPosition, target);
    else if (numOutputs > 0)
        for (const auto& group : mirroredGroups)
            mirroredFilters (group.pairs.data(), group.numPairs,
                             &group == &mirroredGroups.back() ? &centreTap : nullptr, halfLength, signal, numOutputs,
                             target, rateRatio);
    outputPosition += static_cast<unsigned> (numOutputs);
    // Keep the newest historyLength inputs for the next chunk.
    std::copy (history.data() + numInput, history.data() + numInput + historyLength, history.data());
    return numOutputs * rateRatio;
}

void Resampler::storePhases (const float* input, int numInput) noexcept
{
    const int numFrames = (writePhase + numInput + rateRatio - 1) / rateRatio;
    if (writeFrame + numFrames + ResamplerKernel::readPadding > phaseStride)
    {
        // Only the frames from the next output window on (and the few before it) are still needed.
        const int from = outputFrame - framesBefore;
        const int kept = writeFrame + 1 - from;
        for (int branch = 0; branch < rateRatio; ++branch)
        {
            float* const stream = phases.data() + branch * phaseStride;
            std::copy (stream + from, stream + from + kept, stream);
        }
        writeFrame -= from;
        outputFrame = framesBefore;
    }

    for (int i = 0; i < numInput;)
    {
        if (const int wholeFrames = (numInput - i) / rateRatio; writePhase == 0 && wholeFrames > 0)
        {
            deinterleave (input + i, wholeFrames, rateRatio, phases.data() + writeFrame, phaseStride);
            writeFrame += wholeFrames;
            i += wholeFrames * rateRatio;
            continue;
        }
        phases[static_cast<std::size_t> (writePhase * phaseStride + writeFrame)] = input[i++];
        if (++writePhase == rateRatio)
        {
            writePhase = 0;
            ++writeFrame;
        }
    }
}

void Resampler::pairDownsamplingBranches (const std::vector<double>& prototype)
{
    // Branch p weighs input p + j ratio of its window (j < 2m) by the prototype's tap 2 ratio m - p - j ratio.
    const int length = 2 * halfLength;
    const int numTaps = static_cast<int> (prototype.size());
    downsamplingTaps.assign (static_cast<std::size_t> (rateRatio / 2 * length), 0.0f);
    for (int branch = 1; branch <= rateRatio - branch; ++branch)
    {
        float* const taps = downsamplingTaps.data() + numDownsamplingPairs * length;
        for (int j = 0; j < length; ++j)
            taps[j] = static_cast<float> (prototype[static_cast<std::size_t> (numTaps - 1 - branch - j * rateRatio)]);
        const int mirrored = rateRatio - branch;
        downsamplingPairs[static_cast<std::size_t> (numDownsamplingPairs++)] = {
            taps, mirrored == branch ? halfLength : length, phases.data() + branch * phaseStride,
            phases.data() + mirrored * phaseStride + length - 1
        };
    }
}

int Resampler::downsampleChunk (const float* input, int numInput, float* target) noexcept
{
    storePhases (input, numInput);

    // Outputs come from the windows starting inputsBeforeOutput inputs into this chunk, then every ratio-th input.
    const int numOutputs = getNumOutputsFor (numInput);
    inputsBeforeOutput += numOutputs * rateRatio - numInput;
    if (numOutputs == 0)
        return 0;

    // Output n is the sum over the branches p of branch p run over the inputs at p, p + ratio, ... of its window:
    // in the de-interleaved streams, a plain convolution from frame outputFrame + n on.
    if (downsamplingFastFir != nullptr)
    {
        downsamplingFastFir (downsamplingFastFirTaps, downsamplingCarry, fastFirWork, phases.data() + outputFrame,
                             phaseStride, numOutputs, outputPosition, target);
        outputPosition += static_cast<unsigned> (numOutputs);
    }
    else
    {
        auto pairs = downsamplingPairs;
        for (int i = 0; i < numDownsamplingPairs; ++i)
        {
            pairs[static_cast<std::size_t> (i)].signal += outputFrame;
            pairs[static_cast<std::size_t> (i)].mirror += outputFrame;
        }
        downsamplingKernel (centreTap, phases.data() + halfLength + outputFrame, pairs.data(), numDownsamplingPairs,
                            numOutputs, target);
    }
    outputFrame += numOutputs;
    return numOutputs;
}

} // namespace kolu
