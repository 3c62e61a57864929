/*
 * Stresses the limiter processor from three threads at once. An audio thread feeds pink noise
 * through processBlock without pause, with a play head that stops one second in four. A parameter
 * thread moves the threshold every 3 ms. The test thread acts as the message thread: it resets the
 * engine, runs the timer, reads the true-peak history and round-trips the state. After both
 * threads join, one more timer call runs, and the test checks that audio kept flowing, that no
 * exception was recorded and that the engine slot holds no retired engine.
 */
#include "KoluLimiterAudioProcessor.h"

#include "limiter/processor/LimiterProcessorFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kolu_limiter_threading_test
{
using namespace kolu;

// The audio thread processes blocks without pause while the message thread resets the engine at
// 50 Hz, runs the timer, saves and restores the state and moves parameters, as a host and an
// editor would; a parameter thread automates the threshold meanwhile. Run under ThreadSanitizer.
TEST (KoluLimiterThreading, AudioResetsStateAndParametersTogether)
{
    KoluLimiterAudioProcessor processor;
    test::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            const auto noise = test::makePinkNoise (256, 2.0);
            long long position = 0;
            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, noise.data(), 256);
                // At 48 kHz, position / 48000 counts whole seconds, and the transport reports
                // stopped when that count modulo 4 is 3, e.g. samples 144000 to 191999.
                playHead.set (position, (position / 48000) % 4 != 3);
                processor.processBlock (buffer, midi);
                position += 256;
                ++blocks;
            }
        });
    std::thread automation (
        [&]
        {
            for (int i = 0; running; ++i)
            {
                // Thresholds cycle through 0, -1, … -11 in the parameter's own units, one step
                // every 3 ms.
                test::setParameter (processor, "Threshold", -(float) (i % 12));
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });

    for (int tick = 0; tick < 100; ++tick)
    {
        processor.resetLimiter();
        processor.timerCallback();
        // The history is read only when an engine exists, racing the audio thread's use of it.
        if (auto engine = processor.getLimiter())
            (void) engine->truePeakHistory.GetMaxValue();
        // Every tenth tick (ten times in all): for ticks 0, 20, 40… AutoRelease goes to 0, and for
        // ticks 10, 30… it goes to 1.
        if (tick % 10 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            test::setParameter (processor, "AutoRelease", (float) (tick / 10 % 2));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    // Both worker loops test running, so this must come before the joins or they never return.
    running = false;
    audio.join();
    automation.join();
    processor.timerCallback();
    // The audio thread is unpaced over at least two seconds of ticks, so 100 blocks or fewer means
    // it stalled.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
    EXPECT_EQ (processor.getEngineSlot().getNumRetired(), 0u) << "every retired engine released";
}
} // namespace kolu_limiter_threading_test
