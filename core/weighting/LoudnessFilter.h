#pragma once

namespace kolu
{

/** The frequency weighting every channel passes through before its power is measured.

    The metering core owns one filter and runs a whole multichannel block through it with one
    call, whichever weighting the preset asks for. */
class LoudnessFilter
{
public:
    /** Refuses a channel count below zero and a sample rate that is not a positive finite number
        with std::invalid_argument. [message thread] */
    LoudnessFilter (int numChannels, float sampleRate);
    virtual ~LoudnessFilter() = default;

    LoudnessFilter (const LoudnessFilter&) = delete;
    LoudnessFilter& operator= (const LoudnessFilter&) = delete;

    /** Filters numSamples values of each of the numChannels buffers in place; a count of zero or
        less changes nothing. Never allocates. [audio thread] */
    virtual void process (int numSamples, float** channels) = 0;

    /** Filters numSamples values of each channel from input into output (the same buffers or
        apart) and, where the sums are given (both or neither), adds to each channel's sums the
        squares of the values it read, in single precision, and of those it wrote, in double
        precision, one sample after the other: the same samples and sums as a copy, process and
        two sums over the buffers, in one pass where the filter can run the sums beside its own
        chain. Never allocates. [audio thread] */
    virtual void processAddingSquares (int numSamples, const float* const* input, float** output,
                                       float* inputSquareSums, double* outputSquareSums);

    /** Returns every state to zero, as for a new filter; the coefficients stay. [audio thread] */
    virtual void clear() = 0;

    const int numChannels;
    const float sampleRate;
};

} // namespace kolu
