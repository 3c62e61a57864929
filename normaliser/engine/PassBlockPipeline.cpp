#include "PassBlockPipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kolu
{

PassBlock::PassBlock (int numChannels, int blockSize, int indexInPipeline)
    : audio (numChannels, blockSize), index (indexInPipeline)
{
    for (int channel = 0; channel < numChannels; ++channel)
        channels.push_back (audio.getWritePointer (channel));
}

/** The blocks between the stages: free ones for the producer, filled ones for the processor, processed ones for
    the consumer, each queue in the order the blocks entered it. One mutex guards them all; each queue has its own
    condition variable, so that handing a block on wakes only the stage that takes it. */
struct PassBlockPipeline::HandOver
{
    struct Queue
    {
        std::deque<PassBlock*> blocks;
        bool ended = false; // no more blocks will enter
        std::condition_variable ready;
    };

    /** The next block of the queue; nullptr when the pass has ended or the queue has ended and is empty. */
    PassBlock* take (Queue& queue)
    {
        std::unique_lock lock (mutex);
        queue.ready.wait (lock, [&] { return passEnded || !queue.blocks.empty() || queue.ended; });
        if (passEnded || queue.blocks.empty())
            return nullptr;
        auto* block = queue.blocks.front();
        queue.blocks.pop_front();
        return block;
    }

    void give (Queue& queue, PassBlock* block)
    {
        {
            std::lock_guard lock (mutex);
            queue.blocks.push_back (block);
        }
        queue.ready.notify_one();
    }

    void endQueue (Queue& queue)
    {
        {
            std::lock_guard lock (mutex);
            queue.ended = true;
        }
        queue.ready.notify_one();
    }

    /** Ends the pass for every stage; keeps the first failure. */
    void endPass (std::exception_ptr failure = nullptr)
    {
        {
            std::lock_guard lock (mutex);
            if (firstFailure == nullptr)
                firstFailure = failure;
            passEnded = true;
        }
        for (auto* queue : { &free, &filled, &processed })
            queue->ready.notify_all();
    }

    std::mutex mutex;
    Queue free, filled, processed; // free blocks keep coming back until the pass ends
    bool passEnded = false;
    std::exception_ptr firstFailure;
};

PassBlockPipeline::PassBlockPipeline (int numChannels, int blockSize, int numBlocks)
{
    if (numBlocks < 1)
        throw std::invalid_argument ("A pass pipeline needs at least one block");
    for (int i = 0; i < numBlocks; ++i)
        blocks.push_back (std::make_unique<PassBlock> (numChannels, blockSize, i));
}

PassBlockPipeline::~PassBlockPipeline() = default;

bool PassBlockPipeline::run (const Produce& produce, const Process& process, const Consume& consume)
{
    HandOver handOver;
    for (auto& block : blocks)
        handOver.free.blocks.push_back (block.get());

    const auto producer = [&]
    {
        try
        {
            while (auto* block = handOver.take (handOver.free))
            {
                if (!produce (*block))
                {
                    handOver.endQueue (handOver.filled);
                    return;
                }
                handOver.give (handOver.filled, block);
            }
        }
        catch (...)
        {
            handOver.endPass (std::current_exception());
        }
    };

    const auto consumer = [&]
    {
        try
        {
            while (auto* block = handOver.take (handOver.processed))
            {
                consume (*block);
                handOver.give (handOver.free, block);
            }
        }
        catch (...)
        {
            handOver.endPass (std::current_exception());
        }
    };

    // Whatever happens below, both threads are told to end and joined before the blocks can go.
    struct Stages
    {
        HandOver& handOver;
        std::vector<std::thread> threads;
        ~Stages()
        {
            handOver.endPass();
            for (auto& thread : threads)
                thread.join();
        }
    } stages{ handOver, {} };

    bool stopped = false;
    try
    {
        stages.threads.reserve (2);
        stages.threads.emplace_back (producer);
        stages.threads.emplace_back (consumer);
        while (auto* block = handOver.take (handOver.filled))
        {
            if (!process (*block))
            {
                stopped = true;
                handOver.endPass();
                break;
            }
            handOver.give (handOver.processed, block);
        }
        handOver.endQueue (handOver.processed);

        // The consumer ends once it has taken every processed block, or when another stage failed.
        stages.threads.back().join();
        stages.threads.pop_back();
    }
    catch (...)
    {
        handOver.endPass (std::current_exception());
    }

    handOver.endPass();
    for (auto& thread : stages.threads)
        thread.join();
    stages.threads.clear();

    if (handOver.firstFailure != nullptr)
        std::rethrow_exception (handOver.firstFailure);
    return !stopped;
}

} // namespace kolu
