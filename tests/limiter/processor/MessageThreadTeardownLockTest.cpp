#include "MessageThreadTeardownLock.h"
#include "KoluLimiterAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace message_thread_teardown_lock_test
{
using namespace kolu;
using namespace std::chrono_literals;

namespace
{
// A timer whose callback takes a while, so that a teardown on another thread meets it running.
struct SlowTimer : juce::Timer
{
    std::atomic<bool> inCallback{ false };
    std::atomic<int> callbacks{ 0 };
    void timerCallback() override
    {
        inCallback = true;
        std::this_thread::sleep_for (30ms);
        ++callbacks;
        inCallback = false;
    }
};

void dispatchUntil (const std::atomic<bool>& finished)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!finished && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

TEST (MessageThreadTeardownLock, OnTheMessageThreadItTakesNothing)
{
    MessageThreadTeardownLock lock;
    lock.hold();
    EXPECT_FALSE (lock.isHeld());
}

// Held from another thread, the lock is only granted between messages: never while a timer
// callback runs, and no callback starts until it is released.
TEST (MessageThreadTeardownLock, FromAnotherThreadItWaitsForTheRunningCallbackAndHoldsTheRest)
{
    SlowTimer timer;
    timer.startTimer (1);
    std::atomic<bool> finished{ false };
    std::atomic<bool> callbackRanWhileHeld{ false };
    std::atomic<bool> wasHeld{ false };
    std::thread host (
        [&]
        {
            while (timer.callbacks == 0)
                std::this_thread::sleep_for (1ms);
            for (int round = 0; round < 5; ++round)
            {
                MessageThreadTeardownLock lock;
                lock.hold();
                wasHeld = lock.isHeld();
                const int before = timer.callbacks;
                if (timer.inCallback)
                    callbackRanWhileHeld = true;
                std::this_thread::sleep_for (50ms);
                if (timer.callbacks != before || timer.inCallback)
                    callbackRanWhileHeld = true;
            }
            finished = true;
        });
    dispatchUntil (finished);
    host.join();
    timer.stopTimer();
    EXPECT_TRUE (wasHeld);
    EXPECT_FALSE (callbackRanWhileHeld);
}

// With a message manager but nothing dispatching, the wait ends after its bound without the lock.
TEST (MessageThreadTeardownLock, WithoutADispatchingLoopTheWaitEnds)
{
    bool held = true;
    std::thread host (
        [&]
        {
            MessageThreadTeardownLock lock;
            lock.hold();
            held = lock.isHeld();
        });
    host.join();
    EXPECT_FALSE (held);
}

// A host frees the processor on its own thread while the message thread runs its timers.
TEST (MessageThreadTeardownLock, AProcessorFreedOnAHostThreadWhileTimersRun)
{
    for (int round = 0; round < 20; ++round)
    {
        auto processor = std::make_unique<KoluLimiterAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (45);
        std::atomic<bool> finished{ false };
        std::thread host (
            [&]
            {
                processor.reset();
                finished = true;
            });
        dispatchUntil (finished);
        host.join();
        ASSERT_EQ (processor, nullptr);
    }
}
} // namespace message_thread_teardown_lock_test
