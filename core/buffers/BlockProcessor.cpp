/*
 * Copies each call's input into per-channel block storage and hands every complete block to the
 * listeners. ProcessBlock first uses up the samples still to skip, then tops up the pending
 * partial block, then cuts whole blocks straight from the input, and finally keeps the rest
 * pending. lengthFor fixes the block length that the constructor sizes the storage with.
 */
#include "buffers/BlockProcessor.h"

#include "buffers/ChannelCount.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kolu
{

int BlockProcessor::lengthFor (float blockSeconds, float sampleRate)
{
    const float samples = std::ceil (blockSeconds * sampleRate);
    // The negated test also rejects NaN, and the upper bound keeps the int cast in range.
    if (!(samples >= 1.0f && samples <= static_cast<float> (1 << 30)))
        throw std::invalid_argument ("A block processor needs blocks of at least one sample");
    return static_cast<int> (samples);
}

BlockProcessor::BlockProcessor (float blockSeconds, float sampleRate, int numChannelsToUse)
    : blockLength (lengthFor (blockSeconds, sampleRate)),
      numChannels (checkedChannelCount (numChannelsToUse, "A block processor"))
{
    // The storage is sized once here. blockBuffers point into it, so it must not be resized
    // afterwards.
    blockStorage.assign (static_cast<std::size_t> (numChannels),
                         std::vector<float> (static_cast<std::size_t> (blockLength)));
    for (auto& storage : blockStorage)
        blockBuffers.push_back (storage.data());
}

void BlockProcessor::AddListener (Listener listener)
{
    // An empty listener is refused here, so handOutBlock never calls one.
    if (!listener)
        throw std::invalid_argument ("A block processor cannot call an empty listener");
    blockListeners.push_back (std::move (listener));
}

void BlockProcessor::realign (int samplesUntilBoundary)
{
    if (samplesUntilBoundary < 0)
        throw std::invalid_argument ("A block processor cannot skip a negative number of samples");
    samplesToSkip = samplesUntilBoundary;
    // The pending partial block is dropped by resetting its fill count.
    filledSamples = 0;
}

void BlockProcessor::ProcessBlock (int numSamples, float** channels)
{
    if (numSamples <= 0)
        return;

    if (samplesToSkip >= numSamples)
    {
        samplesToSkip -= numSamples;
        return;
    }

    // std::max guards against a negative samplesToSkip that an owner set directly.
    int position = std::max (0, samplesToSkip);
    samplesToSkip = 0;

    if (filledSamples > 0)
    {
        // A pending block that this input fills exactly stays pending, as one filled in a single
        // call does (see the class comment); a full one (room 0) goes out with the first new sample.
        const int room = blockLength - filledSamples;
        // Example: blockLength 4, filledSamples 2 and 2 new samples give room 2, so the block
        // stays pending with 4 filled. The next call has room 0 and hands it out before copying
        // anything.
        if (room >= numSamples - position)
        {
            copyIntoBlock (channels, position, numSamples - position, filledSamples);
            filledSamples += numSamples - position;
            return;
        }

        copyIntoBlock (channels, position, room, filledSamples);
        handOutBlock();
        filledSamples = 0;
        position += room;
    }

    // Strictly less: a block that ends with the input stays pending (see the class comment).
    while (position + blockLength < numSamples)
    {
        copyIntoBlock (channels, position, blockLength, 0);
        handOutBlock();
        position += blockLength;
    }

    if (position < numSamples)
    {
        copyIntoBlock (channels, position, numSamples - position, 0);
        filledSamples = numSamples - position;
    }
}

void BlockProcessor::copyIntoBlock (float** channels, int from, int numSamples, int blockOffset) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        std::copy (channels[c] + from, channels[c] + from + numSamples,
                   blockBuffers[static_cast<std::size_t> (c)] + blockOffset);
}

// Every listener gets the same internal buffers, so one that overwrites them changes what later
// listeners read.
void BlockProcessor::handOutBlock()
{
    for (auto& listener : blockListeners)
        listener (blockLength, blockBuffers.data());
}

} // namespace kolu
