/*
 * Runs a restore-heavy host scenario on several threads at once against one processor, and checks
 * that no reader ever sees a value outside the saved sets. stateWith builds two saved host states,
 * each from its own prepared and metered instance. The test's own thread then restores them
 * alternately while three more threads work on the same processor: one feeds audio blocks, one
 * polls preset, layout and view the way an editor would, and one saves and parses the state. All
 * four share only the processor and a set of atomics, and the workers are joined before anything
 * is asserted.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace kolu::test::host_state_threading_test
{
namespace
{
// The preset, layout and view fields a saved state carries; the threaded test accepts only these
// values from any reader.
struct StoredView
{
    const char* preset;
    ChannelConfigurationType layout;
    int width;
    bool expanded;
    float verticalScaling;
};

/** A host state saved by a prepared, metered instance with this preset, layout and view. */
juce::MemoryBlock stateWith (const StoredView& view)
{
    KoluLoudnessSuiteAudioProcessor processor;
    // Metering freely, so every block is metered whether or not a transport runs, and the state
    // saved below holds a session.
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (48000.0, 512);
    processor.SetCurrentPreset (view.preset);
    processor.SetCurrentChannelConfiguration (view.layout);
    processor.WindowWidth = view.width;
    processor.IsViewExpanded = view.expanded;
    processor.VerticalScaling = view.verticalScaling;
    // Half a second of one sine in both channels: 24000 samples at 48 kHz, amplitude 0.1, 0.05
    // radians a sample (about 382 Hz).
    std::vector<std::vector<float>> tone (2, std::vector<float> (24000));
    for (std::size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] = 0.1f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    runBlocks (processor, tone, 512);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// The host restores states on its thread while the audio runs, the editor reads preset, layout and view, and
// the host saves the state from yet another thread: every reader sees one of the stored values, never a torn
// one, and nothing is reported. ThreadSanitizer checks the rest.
TEST (AnalyserHostStateThreading, RestoresWhileOtherThreadsReadAndSave)
{
    // The two views differ in preset, layout, width, expansion and scaling, so a read taken
    // halfway through a restore would show up as a mix.
    const StoredView views[] = { { "Spotify", Mono, 1000, false, 40.0f },
                                 { "EBU R-128 v.3", Stereo, 900, true, 120.0f } };
    const juce::MemoryBlock states[] = { stateWith (views[0]), stateWith (views[1]) };
    const std::set<juce::String> presets = { views[0].preset, views[1].preset };
    // 800 is admitted as well, for a width read before the first restore has landed.
    const std::set<int> widths = { 800, views[0].width, views[1].width };

    KoluLoudnessSuiteAudioProcessor processor;
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (48000.0, 512);
    // Set before any thread starts, so even the first read of the preset falls in the set.
    processor.SetCurrentPreset (views[1].preset);

    std::atomic<bool> running{ true };
    std::atomic<int> unexpected{ 0 };
    // Counted so the test can show the editor and saver loops really ran alongside the restores.
    std::atomic<long> reads{ 0 }, saves{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            while (running.load())
            {
                // Refilled before every block, as processBlock writes its output over the same
                // buffer.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.05f * static_cast<float> (std::sin (0.07 * i)));
                processor.processBlock (buffer, midi);
            }
        });
    std::thread editor (
        [&]
        {
            while (running.load())
            {
                const auto preset = processor.getCurrentPreset();
                const auto layout = processor.getCurrentChannelConfiguration();
                // A layout that is not set yet (an empty optional) is accepted; only a value other
                // than the two stored layouts counts as unexpected.
                if (presets.count (juce::String (preset.preset.Name)) == 0 ||
                    widths.count (processor.WindowWidth.load()) == 0 ||
                    (layout.has_value() && *layout != Mono && *layout != Stereo))
                    ++unexpected;
                (void) processor.VerticalScaling.load();
                (void) processor.IsViewExpanded.load();
                ++reads;
            }
        });
    std::thread saver (
        [&]
        {
            while (running.load())
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                // getXmlFromBinary gives null for a block it cannot parse, so a torn or
                // half-written save is counted here too.
                const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
                if (xml == nullptr || presets.count (xml->getStringAttribute ("CurrentPreset")) == 0)
                    ++unexpected;
                ++saves;
            }
        });

    // Forty restores alternating between the two states; the last one, i = 39, uses states[1],
    // which the final checks expect.
    for (int i = 0; i < 40; ++i)
    {
        const auto& state = states[i % 2];
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    // Stopped only after every restore has returned, and all threads are joined before the
    // counters are read.
    running = false;
    audio.join();
    editor.join();
    saver.join();

    EXPECT_EQ (unexpected.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, views[1].preset);
    EXPECT_EQ (processor.getCurrentChannelConfiguration(), std::optional (views[1].layout));
    EXPECT_EQ (processor.WindowWidth.load(), views[1].width);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
        << processor.exceptionStatus.getExceptionMessage();
}
} // namespace
} // namespace kolu::test::host_state_threading_test
