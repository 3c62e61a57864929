#pragma once

#include "buffers/DelayRingPass.h"
#include "buffers/FixedQueue.h"

#include <memory>
#include <vector>

namespace kolu
{

/** A multichannel delay line of fixed length that works in place on the caller's buffers.

    Its output stream starts exactly `delaySamples` samples late: the first D samples after
    construction or `clear` give no output, and from then on every input sample gives back the
    sample D positions earlier. A chain built for a latency of D samples (the limiting chain's
    upsampler, limiter and downsampler) starts its output just as late, so the two paths line up
    sample for sample. A delay of 0 passes the audio straight through. */
class SignalDelayBuffer
{
public:
    /** delay is truncated to whole samples. Refuses a negative or non-finite delay and a negative
        channel count (std::invalid_argument). [message thread] */
    SignalDelayBuffer (int numChannels, float delay);

    /** Delays numSamples samples of every channel in place and returns how many delayed samples
        now start each buffer. [audio thread] */
    int ProcessBlock (int numSamples, float** channels);

    /** Empties the line: the next `delaySamples` samples give no output again. [audio thread] */
    void clear() noexcept;

    /** The delay in samples. [any thread] */
    int getDelaySamples() const noexcept { return delaySamples; }

private:
    std::vector<std::unique_ptr<FixedQueue<double>>> queues;
    int numChannels;
    int delaySamples;
    DelayRingPass::Function ringPass;
};

} // namespace kolu
