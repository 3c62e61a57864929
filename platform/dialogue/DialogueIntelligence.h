#pragma once

#include <cstddef>

/*  The speech detector behind dialogue-gated loudness.

    A caller keeps one detector state per analysed channel: it asks di_state_size for the number of
    bytes, allocates them with the C allocator, prepares the block with di_init and then hands it
    every consecutive 20 ms block of that channel through di_process. The verdict returned for a
    block concerns the audio that block delayed by DI_DECISION_DELAY_MS: the detector judges each
    stretch of audio with that much of what follows it already heard.

    Everything a state needs while processing lives inside the caller's block, except the voice
    activity engine, which the block refers to and which di_init creates once per block and reuses
    when the same block is initialised again. Call di_release before freeing a block. */

extern "C"
{
    /** Results of di_init; di_process returns the negative ones for a state or block it cannot use. */
    enum DiResult
    {
        DI_OK = 0,
        DI_NULL_STATE = -1,
        DI_UNSUPPORTED_SAMPLE_RATE = -2,
        DI_BAD_BLOCK_LENGTH = -3,
        DI_ENGINE_FAILURE = -4,
        DI_NOT_INITIALISED = -5
    };

    /** How far the audio a verdict concerns lies behind the block just given, in milliseconds. */
    enum
    {
        DI_DECISION_DELAY_MS = 2048
    };

    /** Bytes one state needs for this rate and block length; 0 when the pair is not supported
        (rates 32000, 44100 and 48000 Hz with blocks of 20 ms are). [any thread] */
    std::size_t di_state_size (int sampleRate, int blockLength);

    /** Fully resets the state for a stream at this rate and block length; DI_OK or the reason it cannot.
        Allocates the voice activity engine on first use of a block. [any thread, not the audio thread] */
    int di_init (void* state, int sampleRate, int blockLength);

    /** Analyses the next block of n samples: 1 when the audio delayed by the decision delay is dialogue,
        0 when it is not, a negative DiResult when the state or block cannot be used. Never allocates.
        [processing thread] */
    int di_process (void* state, const float* samples, int n);

    /** Frees the voice activity engine a state refers to; the state must be initialised again before
        further use. Safe on a null or never initialised state. [any thread, not the audio thread] */
    void di_release (void* state);
}
