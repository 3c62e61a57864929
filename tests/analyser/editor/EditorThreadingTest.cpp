// The window ticking on the message thread while the audio thread meters and a host thread replaces the meter:
// the audio thread never allocates or locks, the window never reads a freed meter (ThreadSanitizer and the
// address sanitizer run this too).
#include "EditorTestSupport.h"
#include "support/GuardedAudioThread.h"

#include <chrono>
#include <thread>

namespace kolu::editor_threading_test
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

    test::GuardedAudioThread audio (256, std::chrono::microseconds (500),
                                    [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
                                    { processor.processBlock (buffer, midi); });
    std::thread host (
        [&]
        {
            const auto preset = processor.getCurrentPreset();
            while (audio.isRunning())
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
    while ((ticks <= 500 || audio.blocks() <= 1000) && std::chrono::steady_clock::now() < limit)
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
    audio.stop();
    host.join();

    EXPECT_GT (audio.blocks(), 1000);
    EXPECT_GT (ticks, 500);
    EXPECT_EQ (audio.allocations(), 0u);
    EXPECT_EQ (audio.locks(), 0u);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}
} // namespace
} // namespace kolu::editor_threading_test
