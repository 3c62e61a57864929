#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kolu
{

/** One block of a pass over a file on its way through a PassBlockPipeline. */
struct PassBlock
{
    PassBlock (int numChannels, int blockSize, int indexInPipeline);

    juce::AudioBuffer<float> audio; // allocated once, reused for every block that passes
    std::vector<float*> channels;   // the write pointers of `audio`
    int numSamples = 0;             // samples the producer put in
    juce::int64 start = 0;          // the file position of the block's first sample
    int numToConsume = 0;           // samples the processor hands on to the consumer
    const int index;                // the block's place among the pipeline's blocks: 0 to numBlocks - 1, for the
                                    // stages' own per-block state
};

/** A pass over a file in three stages that overlap: a producer thread reads (and prepares) the blocks ahead, the
    calling thread processes them one after the other, and a consumer thread takes them behind (writes them). Every
    stage sees every block in the order the producer made them, so the result is that of running the three steps
    one block after the other on one thread. A few blocks circulate; a stage that runs ahead waits for a free one.

    A processor that returns false stops the pass: the other stages end without waiting for anything. The first
    exception of any stage stops all three and is thrown by `run` once they have ended. Not for the audio thread:
    the stages hand blocks over under a mutex. */
class PassBlockPipeline
{
public:
    /** Fills the next block; false once there is no more. [producer thread] */
    using Produce = std::function<bool (PassBlock&)>;
    /** Processes a block and sets its numToConsume; false stops the pass. [calling thread] */
    using Process = std::function<bool (PassBlock&)>;
    /** Takes the first numToConsume samples of a processed block. [consumer thread] */
    using Consume = std::function<void (const PassBlock&)>;

    static constexpr int defaultNumBlocks = 4;

    PassBlockPipeline (int numChannels, int blockSize, int numBlocks = defaultNumBlocks);
    ~PassBlockPipeline();

    PassBlockPipeline (const PassBlockPipeline&) = delete;
    PassBlockPipeline& operator= (const PassBlockPipeline&) = delete;

    /** Runs the pass until the producer has no more blocks and the consumer has taken every processed one: true.
        False when the processor stopped it. Rethrows the first failure of a stage. [pass thread] */
    bool run (const Produce& produce, const Process& process, const Consume& consume);

    /** How many blocks circulate; their indices run from 0 to this less 1. [any thread] */
    int getNumBlocks() const noexcept { return static_cast<int> (blocks.size()); }

private:
    struct HandOver;

    std::vector<std::unique_ptr<PassBlock>> blocks;
};

} // namespace kolu
