// The three overlapping stages of a pass over a file: order and content of the blocks, stopping, and failures of
// any stage, which must end the whole pass without hanging.
#include "PassBlockPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace pass_block_pipeline_test
{
using namespace kolu;

namespace
{
constexpr int numChannels = 2;
constexpr int blockSize = 16;

// Block k holds k + channel / 10 in every sample, and k + 1 samples of it count (up to the block size).
void fillBlock (PassBlock& block, int k)
{
    block.numSamples = 1 + k % blockSize;
    block.start = k;
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            block.channels[static_cast<size_t> (channel)][i] =
                static_cast<float> (k) + 0.1f * static_cast<float> (channel);
}
} // namespace

TEST (PassBlockPipeline, EveryStageSeesEveryBlockInOrderAsTheStageBeforeLeftIt)
{
    for (const int numBlocks : { 1, 2, 4 })
    {
        SCOPED_TRACE (numBlocks);
        constexpr int numProduced = 500;
        PassBlockPipeline pipeline (numChannels, blockSize, numBlocks);
        int produced = 0;
        std::vector<juce::int64> processedStarts;
        std::vector<float> consumed; // every sample the consumer took, channel after channel
        std::vector<float> expected;

        const bool completed = pipeline.run (
            [&] (PassBlock& block)
            {
                if (produced == numProduced)
                    return false;
                fillBlock (block, produced++);
                return true;
            },
            [&] (PassBlock& block)
            {
                processedStarts.push_back (block.start);
                for (auto* channel : block.channels)
                    for (int i = 0; i < block.numSamples; ++i)
                        channel[i] *= 2.0f;
                block.numToConsume = block.numSamples;
                return true;
            },
            [&] (const PassBlock& block)
            {
                for (const auto* channel : block.channels)
                    consumed.insert (consumed.end(), channel, channel + block.numToConsume);
            });

        EXPECT_TRUE (completed);
        ASSERT_EQ (processedStarts.size(), static_cast<size_t> (numProduced));
        for (int k = 0; k < numProduced; ++k)
        {
            EXPECT_EQ (processedStarts[static_cast<size_t> (k)], k);
            for (int channel = 0; channel < numChannels; ++channel)
                expected.insert (expected.end(), static_cast<size_t> (1 + k % blockSize),
                                 2.0f * (static_cast<float> (k) + 0.1f * static_cast<float> (channel)));
        }
        EXPECT_EQ (consumed, expected);
    }
}

TEST (PassBlockPipeline, AProcessorThatStopsEndsThePassAndNothingFromTheStopOnIsConsumed)
{
    PassBlockPipeline pipeline (numChannels, blockSize);
    int produced = 0;
    std::vector<juce::int64> consumed;
    const bool completed = pipeline.run (
        [&] (PassBlock& block)
        {
            fillBlock (block, produced++); // never runs dry: only the stop ends the pass
            return true;
        },
        [&] (PassBlock& block) { return block.start < 10; },
        [&] (const PassBlock& block) { consumed.push_back (block.start); });

    // The stop does not wait for the blocks processed before it: the consumer may take some, in order, or none.
    EXPECT_FALSE (completed);
    EXPECT_LE (consumed.size(), 10u);
    for (size_t i = 0; i < consumed.size(); ++i)
        EXPECT_EQ (consumed[i], static_cast<juce::int64> (i));
}

TEST (PassBlockPipeline, AFailureOfAnyStageEndsThePassAndIsThrown)
{
    enum Stage
    {
        producer,
        processor,
        consumer,
    };
    struct Case
    {
        Stage failing;
        int atBlock;
        const char* label;
    };
    const Case cases[] = {
        { producer, 0, "producer, first block" },   { producer, 7, "producer, later block" },
        { processor, 0, "processor, first block" }, { processor, 7, "processor, later block" },
        { consumer, 0, "consumer, first block" },   { consumer, 7, "consumer, later block" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PassBlockPipeline pipeline (numChannels, blockSize);
        int produced = 0;
        std::atomic<int> consumedAfterFailure{ 0 };
        std::atomic<bool> failed{ false };
        const auto failAt = [&] (Stage stage, juce::int64 block)
        {
            if (stage == c.failing && block == c.atBlock)
            {
                failed = true;
                throw std::runtime_error ("stage " + std::to_string (stage) + " failed");
            }
        };

        try
        {
            pipeline.run (
                [&] (PassBlock& block)
                {
                    failAt (producer, produced);
                    fillBlock (block, produced++); // endless: only the failure ends the pass
                    return true;
                },
                [&] (PassBlock& block)
                {
                    failAt (processor, block.start);
                    block.numToConsume = block.numSamples;
                    return true;
                },
                [&] (const PassBlock& block)
                {
                    if (failed && c.failing != consumer)
                        ++consumedAfterFailure;
                    failAt (consumer, block.start);
                });
            ADD_FAILURE() << "no failure was thrown";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "stage " + std::to_string (c.failing) + " failed");
        }
        // A failed producer or processor hands on at most the blocks already processed before it.
        EXPECT_LE (consumedAfterFailure.load(), PassBlockPipeline::defaultNumBlocks);
    }
}
} // namespace pass_block_pipeline_test
