#pragma once

#include "support/AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace kolu::test
{

/** A host's audio thread for tests: hands blocks of a stereo tone (0.3 sin (0.05 n)) to `process` one after
    another, with a pause after each, and counts the heap allocations and mutex locks each call makes under an
    AllocationGuard, until stop(). Other threads of a test may run while isRunning(), so that one stop ends them
    all. */
class GuardedAudioThread
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    GuardedAudioThread (int blockSize, std::chrono::microseconds pause, Process processBlock)
        : process (std::move (processBlock)), thread ([this, blockSize, pause] { run (blockSize, pause); })
    {
    }
    ~GuardedAudioThread() { stop(); }

    GuardedAudioThread (const GuardedAudioThread&) = delete;
    GuardedAudioThread& operator= (const GuardedAudioThread&) = delete;

    /** Clears the running flag and waits for the block under way. */
    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    bool isRunning() const noexcept { return running.load(); }
    long blocks() const noexcept { return blockCount.load(); }
    std::size_t allocations() const noexcept { return allocationCount.load(); }
    std::size_t locks() const noexcept { return lockCount.load(); }

    /** Waits until `count` more blocks have been processed. */
    void waitForBlocks (long count) const
    {
        const auto until = blocks() + count;
        while (blocks() < until && isRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

private:
    void run (int blockSize, std::chrono::microseconds pause)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        long n = 0;
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (double) (n + i)));
            n += blockSize;
            {
                AllocationGuard guard;
                process (buffer, midi);
                allocationCount += guard.allocations();
                lockCount += guard.locks();
            }
            blockCount.fetch_add (1);
            std::this_thread::sleep_for (pause);
        }
    }

    Process process;
    std::atomic<bool> running{ true };
    std::atomic<long> blockCount{ 0 };
    std::atomic<std::size_t> allocationCount{ 0 }, lockCount{ 0 };
    std::thread thread;
};

} // namespace kolu::test
