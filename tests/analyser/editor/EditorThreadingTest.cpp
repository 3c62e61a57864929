// The window ticking on the message thread while the audio thread meters and a host thread replaces the meter:
// the audio thread never allocates or locks, the window never reads a freed meter (ThreadSanitizer and the
// address sanitizer run this too).
#include "EditorTestSupport.h"
#include "support/AllocationGuard.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kolu
{
namespace
{
TEST (AnalyserEditorThreads, TicksWhileTheAudioThreadMetersAndAHostThreadReplacesTheMeter)
{
    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsSynchronisedToHost.store (false);
    processor.meteringActive.store (true);
    processor.prepareToPlay (48000.0, 256);
    auto editor = test::openEditor (processor);
    editor->setSize (1000, 650);

    std::atomic<bool> running{ true };
    std::atomic<long> blocks{ 0 };
    std::atomic<std::size_t> allocations{ 0 }, locks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            long n = 0;
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (double) (n + i)));
                n += 256;
                {
                    test::AllocationGuard guard;
                    processor.processBlock (buffer, midi);
                    allocations += guard.allocations();
                    locks += guard.locks();
                }
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    std::thread host (
        [&]
        {
            const auto preset = processor.getCurrentPreset();
            while (running.load())
            {
                processor.resetMeter (preset.preset, preset.warnings, 300, Stereo);
                std::this_thread::sleep_for (std::chrono::milliseconds (37));
            }
        });

    // A number of ticks and blocks, not a time: under a sanitizer everything runs several times slower. The
    // time limit only keeps a stuck thread from hanging the run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes (3);
    int ticks = 0;
    juce::Image picture (juce::Image::ARGB, 1000, 650, true);
    while ((ticks <= 500 || blocks.load() <= 1000) && std::chrono::steady_clock::now() < limit)
    {
        editor->timerCallback();
        editor->visualization.historyView.timerCallback();
        if (++ticks % 20 == 0)
        {
            juce::Graphics g (picture);
            editor->paintEntireComponent (g, false);
            processor.resetMeter (processor.getCurrentPreset().preset, {}, 300, Stereo); // the reset button's way
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    running = false;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 1000);
    EXPECT_GT (ticks, 500);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}
} // namespace
} // namespace kolu
