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

    /** Returns every state to zero, as for a new filter; the coefficients stay. [audio thread] */
    virtual void clear() = 0;

    const int numChannels;
    const float sampleRate;
};

} // namespace kolu
