#pragma once

#include <functional>
#include <vector>

namespace kolu
{

/** Cuts a multichannel stream that arrives in blocks of any length into consecutive blocks of one
    fixed length and hands each full block to its listeners, in the order they were added.

    Block k of an aligned stream covers samples k * blockLength to (k + 1) * blockLength - 1 after
    the skipped ones. A block that ends exactly with a call's input, whether it was started in
    that call or in an earlier one, is not handed out in that call: it stays pending and goes out
    at the start of the next call that brings at least one sample. Listeners get the processor's own buffers: they
    may read and overwrite them during the call and must not keep them. */
class BlockProcessor
{
public:
    using Listener = std::function<void (int numSamples, float** channels)>;

    /** Blocks of ceil(blockSeconds * sampleRate) samples (single precision). Refuses a block of
        fewer than one sample and a negative channel count (std::invalid_argument). [message thread] */
    BlockProcessor (float blockSeconds, float sampleRate, int numChannels);

    /** The block length such a processor uses: ceil(blockSeconds * sampleRate) in single precision.
        std::invalid_argument for a block of fewer than one sample. [any thread] */
    static int lengthFor (float blockSeconds, float sampleRate);

    BlockProcessor (const BlockProcessor&) = delete;
    BlockProcessor& operator= (const BlockProcessor&) = delete;

    /** Appends a copy of the listener; refuses an empty one (std::invalid_argument). [message thread] */
    void AddListener (Listener listener);

    /** Feeds numSamples samples of each of the numChannels buffers. [audio thread] */
    void ProcessBlock (int numSamples, float** channels);

    /** Drops the pending partial block and skips the next samplesUntilBoundary samples, so that
        the following blocks start on the stream's block boundaries. Refuses a negative count
        (std::invalid_argument). [audio thread] */
    void realign (int samplesUntilBoundary);

    /** Samples per block handed to the listeners. [any thread] */
    int getBlockLength() const noexcept { return blockLength; }
    /** Channels per block. [any thread] */
    int getNumChannels() const noexcept { return numChannels; }

    /** Input samples still to be dropped before blocks are formed. Owners may set it directly
        together with filledSamples = 0; realign does both. */
    int samplesToSkip = 0;
    /** Samples of the pending, not yet complete block. */
    int filledSamples = 0;

private:
    void copyIntoBlock (float** channels, int from, int numSamples, int blockOffset) noexcept;
    void handOutBlock();

    int blockLength;
    int numChannels;
    std::vector<std::vector<float>> blockStorage;
    std::vector<float*> blockBuffers;
    std::vector<Listener> blockListeners;
};

} // namespace kolu
