#pragma once

#include <vector>

namespace kolu
{

/** The audio path beside the meter: every input channel, delayed by the meter's latency, so that a block the meter
    does not take (metering paused or stopped) and a channel its layout does not carry (a mono layout on a stereo
    instance) leave the processor as late as the metered audio, which is what the host compensates.

    It is fed every block, metered or not, so that it always holds the latest input: switching between the meter's
    output and its own loses or repeats nothing. Its output starts with silence for the length of the delay after
    preparation. */
class PassThroughDelay
{
public:
    /** Sizes the delay lines and the output buffers; allocates. [not the audio thread] */
    void prepare (int numChannels, int delaySamples, int maxBlockSize);

    int getNumChannels() const noexcept { return numChannels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** Delays numSamples (0 to getMaxBlockSize) samples of channels 0 to n - 1 (n at most getNumChannels) into the
        output buffers, read with delayed(). Never allocates. [audio thread] */
    void process (const float* const* channels, int n, int numSamples) noexcept;

    /** The delayed samples of a channel from the last process call. [audio thread] */
    const float* delayed (int channel) const noexcept { return outputs[(std::size_t) channel].data(); }

private:
    int numChannels = 0;
    int delaySamples = 0;
    int maxBlockSize = 0;
    int position = 0; // the ring slot that is read and written next, the same in every channel
    std::vector<std::vector<float>> rings;
    std::vector<std::vector<float>> outputs;
};

} // namespace kolu
