#pragma once

#include "buffers/BlockBoundaries.h"
#include "meter/BlockMagnitudes.h"

#include <algorithm>
#include <vector>

namespace kolu
{

/** The 20 ms blocks in which the limiting chain is measured at the oversampled rate: per channel the largest
    sample magnitude (the oversampled peak) and the smallest gain, gathered straight from the caller's buffers
    as the samples pass. The metering core and the limiter plug-in's engine both measure with it.

    One gain serves every channel (the limiter hands each the same gains), so the first channel's smallest gain
    is every channel's. A block ends either at its last sample (the limiter's engine, which files it with the
    ceiling in force then) or, as BlockProcessor does, at the first sample after it (the metering core). Never
    allocates after construction. */
class OversampledBlockMeasure
{
public:
    enum class Completion
    {
        atItsLastSample,
        atTheNextSample,
    };

    /** For numChannels channels and blocks of blockLength samples (at least 1). [message thread] */
    OversampledBlockMeasure (int numChannels, int blockLengthToUse, Completion completionToUse)
        : blockLength (std::max (1, blockLengthToUse)), completion (completionToUse),
          peaks (static_cast<std::size_t> (std::max (0, numChannels)), 0.0f),
          smallestGains (static_cast<std::size_t> (std::max (0, numChannels)), 1.0f)
    {
    }

    /** Passes numSamples samples of every channel with their gains: gains null leaves the smallest gain at 1,
        gainsAreZero takes it as 0. Calls completed (peaks, smallestGains), one value per channel, for each block
        that ends. [audio thread] */
    template <typename Completed>
    void add (int numSamples, const float* const* samples, const float* gains, bool gainsAreZero, Completed&& completed)
    {
        const auto& magnitudes = BlockMagnitudes::fastest();
        for (int offset = 0; offset < numSamples;)
        {
            if (samplesToSkip > 0)
            {
                const int skipped = std::min (samplesToSkip, numSamples - offset);
                samplesToSkip -= skipped;
                offset += skipped;
                continue;
            }
            if (filled == blockLength)
                finishBlock (completed);
            const int taken = std::min (blockLength - filled, numSamples - offset);
            float smallestGain = 1.0f;
            if (gainsAreZero)
                smallestGain = 0.0f;
            else if (gains != nullptr)
                smallestGain = magnitudes.smallestUpToOne (gains + offset, taken);
            for (std::size_t c = 0; c < peaks.size(); ++c)
            {
                peaks[c] = std::max (peaks[c], magnitudes.largest (samples[c] + offset, taken));
                smallestGains[c] = std::min (smallestGains[c], smallestGain);
            }
            filled += taken;
            offset += taken;
            if (filled == blockLength && completion == Completion::atItsLastSample)
                finishBlock (completed);
        }
    }

    /** Drops the block being gathered and starts the next one on the block grid of a stream now at position:
        returns the position where it starts. [audio thread] */
    unsigned long long restartAt (unsigned long long position) noexcept
    {
        const auto skip = samplesUntilBoundary (position, static_cast<unsigned long long> (blockLength));
        samplesToSkip = static_cast<int> (skip);
        filled = 0;
        std::fill (peaks.begin(), peaks.end(), 0.0f);
        std::fill (smallestGains.begin(), smallestGains.end(), 1.0f);
        return position + skip;
    }

    /** Samples per block. [any thread] */
    int getBlockLength() const noexcept { return blockLength; }

private:
    template <typename Completed>
    void finishBlock (Completed& completed)
    {
        completed (static_cast<const float*> (peaks.data()), static_cast<const float*> (smallestGains.data()));
        filled = 0;
        std::fill (peaks.begin(), peaks.end(), 0.0f);
        std::fill (smallestGains.begin(), smallestGains.end(), 1.0f);
    }

    const int blockLength;
    const Completion completion;
    std::vector<float> peaks;
    std::vector<float> smallestGains;
    int filled = 0;
    int samplesToSkip = 0;
};

} // namespace kolu
