/*
 * Replaces the processor's meter five hundred times while one thread feeds audio and another reads
 * whatever meter is current. Most replacements go through resetMeter. Every fiftieth is a fresh
 * preparation, which carries the readings over to a new meter. The test passes if audio kept
 * flowing and no exception was recorded; races are left to the thread sanitizer.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace kolu::test::meter_replacement_threading_test
{
namespace
{
TEST (MeterReplacement, FiveHundredReplacementsDuringPlayback)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running{ true };
    std::atomic<long> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            long n = 0;
            while (running.load())
            {
                // n carries the phase across blocks, so the sine runs on without a jump at each
                // block edge.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, 0.1f * (float) std::sin (0.05 * (double) (n + i)));
                n += 256;
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });
    std::thread reader (
        [&]
        {
            // Each pass takes its own handle to the current meter and reads it, so a replacement
            // can land between two of the reads.
            while (running.load())
                if (auto meter = processor.getMeter())
                {
                    (void) meter->integratedLoudness.load();
                    (void) meter->momentaryHistory.readValue (meter->momentaryHistory.getLastIndex());
                    (void) meter->getCombinedWarnings();
                }
        });

    const auto preset = processor.getCurrentPreset();
    for (int i = 0; i < 500; ++i)
    {
        // i = 49, 149, … prepare at 44100 and i = 99, 199, … at 48000: ten preparations and 490
        // meter resets in all.
        if (i % 50 == 49)
            processor.prepareToPlay (i % 100 == 99 ? 48000.0 : 44100.0, 256); // carry-overs
        else
            processor.resetMeter (preset.preset, preset.warnings, 300, Stereo);
    }
    running = false;
    audio.join();
    reader.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}
} // namespace
} // namespace kolu::test::meter_replacement_threading_test
