// The window open on the message thread while the audio thread limits without pause: ticks, paints, resets at
// 50 Hz, state calls and automation together. Run under ThreadSanitizer; the audio thread neither allocates
// nor locks meanwhile.
#include "KoluLimiterAudioProcessorEditor.h"

#include "support/AllocationGuard.h"
#include "support/Interaction.h"
#include "support/Signals.h"
#include "support/ViewRendering.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kolu::test::limiter_editor_threading_test
{
namespace
{
// Message-thread work and a free-running audio thread overlap for 100 ticks of about 20 ms.
// Afterwards the counters must show no allocation or lock inside processBlock.
TEST (LimiterEditorThreading, WindowOpenWhileTheAudioThreadLimits)
{
    ::setenv ("KOLU_SOFTWARE_RENDERING", "1", 1);
    KoluLimiterAudioProcessor processor;
    // Free-running and active, so processBlock limits without any host transport.
    processor.IsSynchronisedToHost = false;
    processor.limitingActive = true;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    // Atomic because the audio thread writes these counters while the test thread runs; the test
    // reads them after join.
    std::atomic<std::size_t> allocations{ 0 }, locks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // One 256-sample noise block is built before the loop and reused for every block.
            const auto noise = makePinkNoise (256, 4.0);
            // The first blocks take the engine over; from then on nothing may allocate or lock.
            for (int warm = 0; warm < 4; ++warm)
                processor.processBlock (buffer, midi);
            while (running)
            {
                // Both channels are refilled each block, since the previous processBlock wrote
                // into the same buffer.
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, noise.data(), 256);
                {
                    // Counts are read inside this scope, so only processBlock is measured, not the
                    // copy or the sleep.
                    AllocationGuard guard;
                    processor.processBlock (buffer, midi);
                    allocations += guard.allocations();
                    locks += guard.locks();
                }
                ++blocks;
                // A 256-sample block lasts about 5.3 ms at 48 kHz; with 0.5 ms sleeps the audio
                // thread runs well ahead of real time, so several blocks fall within each tick.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    auto editor = std::make_unique<KoluLimiterAudioProcessorEditor> (processor);
    editor->stopTimer();
    juce::Image canvas (juce::Image::ARGB, 800, 600, true);
    // Every tick runs the editor and history timers, paints on every fifth tick and automates the
    // threshold through 0 to -11 dB. It also resets the limiter and runs the processor's timer.
    // Every tenth tick round-trips the state, and at tick 50 the editor is rebuilt.
    for (int tick = 0; tick < 100; ++tick)
    {
        editor->timerCallback();
        editor->visualization.historyView.timerCallback();
        if (tick % 5 == 0)
        {
            juce::Graphics g (canvas);
            editor->paintEntireComponent (g, false);
        }
        auto* threshold = processor.parameters.getParameter ("Threshold");
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-static_cast<float> (tick % 12)));
        // A reset on every 20 ms tick gives the 50 Hz reset rate.
        processor.resetLimiter();
        processor.timerCallback();
        if (tick % 10 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }
        if (tick == 50)
        {
            editor.reset();
            editor = std::make_unique<KoluLimiterAudioProcessorEditor> (processor);
            editor->stopTimer();
        }
        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    // Clearing the flag ends the audio loop; join must finish before the counters are read.
    running = false;
    audio.join();
    editor.reset();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (allocations.load(), 0u) << "processBlock allocated with the window open";
    // The lock count is checked only where the guard reports that it can count locks.
    if (AllocationGuard::countsLocks())
    {
        EXPECT_EQ (locks.load(), 0u) << "processBlock locked with the window open";
    }
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
    processor.releaseResources();
    ::unsetenv ("KOLU_SOFTWARE_RENDERING");
}

} // namespace
} // namespace kolu::test::limiter_editor_threading_test
