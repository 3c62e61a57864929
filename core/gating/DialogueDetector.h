#pragma once

#include <cstddef>

namespace kolu
{

/** The four calls of the speech detector that dialogue-gated metering makes: the size of one state
    for a rate and block length, a full reset of a state, the verdict on one block of one channel
    (1: dialogue) and the release of what a state refers to.

    The metering core calls the detector only through such a table, handed in by the meter's owner:
    the core itself links no detector, so products that do not gate on dialogue carry none. The
    normaliser binds the platform's detector; tests run the gating with a scripted one. */
struct DialogueDetectorCalls
{
    std::size_t (*stateSize) (int sampleRate, int blockLength) = nullptr;
    int (*init) (void* state, int sampleRate, int blockLength) = nullptr;
    int (*process) (void* state, const float* samples, int numSamples) = nullptr;
    void (*release) (void* state) = nullptr;
};

} // namespace kolu
