/*
 * Checks that a metering session and a host state written to files still load into a fresh
 * processor with the same readings. WriteWhenAsked builds both from a fixed 12 s stereo signal and
 * prints the readings that expected must match. The two load tests prepare the processor through
 * the same prepareStereo. They compare integrated loudness, range, position and preset, and for
 * the state also two view fields.
 */
#include "processor/PluginProcessor.h"

#include "ProcessorTestHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A metering session and a host state saved by an earlier build are committed beside the tests: every later
// build must still load them and show the same readings. KOLU_WRITE_FIXTURES=1 writes them anew (only when
// the stored form changes on purpose).
namespace kolu::test::stored_fixtures_test
{
namespace
{
const juce::File fixtures (KOLU_ANALYSER_FIXTURES);
const auto sessionFile = fixtures.getChildFile ("stereo-48k-12s.kolusession");
const auto stateFile = fixtures.getChildFile ("stereo-48k-12s.kolustate");

struct Expected
{
    // Loudness values are compared within 0.01. The position must match exactly.
    float integratedLoudness, loudnessRange;
    unsigned long long maxPosition;
    const char* preset;
};
// 576000 is 12 s at 48000 samples per second, the whole signal.
constexpr Expected expected{ -3.4935f, 8.7f, 576000, "Spotify" };

// Writing and both load tests share this setup, so layout, host sync, metering and sample rate
// match those the fixtures were saved with.
void prepareStereo (KoluLoudnessSuiteAudioProcessor& processor)
{
    setInputCount (processor, 2);
    processor.IsSynchronisedToHost = false;
    processor.meteringActive = true;
    processor.prepareToPlay (48000.0, 512);
}
} // namespace

TEST (StoredFixtures, WriteWhenAsked)
{
    // Only presence is checked, so the fixtures are rewritten for any value, even 0.
    if (std::getenv ("KOLU_WRITE_FIXTURES") == nullptr)
        GTEST_SKIP() << "set KOLU_WRITE_FIXTURES=1 to write the stored fixtures anew";

    KoluLoudnessSuiteAudioProcessor processor;
    prepareStereo (processor);
    processor.SetCurrentPreset ("Spotify");
    // Restarts the meter with the Spotify preset and its warnings, so the session holds only the
    // signal fed below.
    processor.resetMeter (processor.getCurrentPreset().preset, processor.getCurrentPreset().warnings, 300, Stereo);
    // Values that differ from the view defaults, so the state test can tell a restore from
    // defaults.
    processor.WindowWidth = 1000;
    processor.IsButton4Solo = true;

    const auto total = static_cast<std::size_t> (12 * 48000);
    // A quiet sine at 0.03 whose middle third, samples 192000 to 384000, is replaced by the same
    // sine at 0.7. Both sines share their phase, so the loud part joins without a jump in phase.
    auto signal = makeSine (48000.0, 997.0, 0.03, total);
    const auto hot = makeSine (48000.0, 997.0, 0.7, total);
    std::copy (hot.begin() + (long) (total / 3), hot.begin() + (long) (2 * total / 3),
               signal.begin() + (long) (total / 3));
    runBlocks (processor, { signal, signal }, 512);
    // Drains what the meter still has pending before the readings are saved and printed.
    processor.getMeter()->drainNow();

    juce::MemoryBlock session;
    {
        // The stream lives in its own scope, so it is destroyed and has written into session
        // before SaveSession's bytes are used.
        juce::MemoryOutputStream out (session, false);
        processor.SaveSession (&out);
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // createDirectory also succeeds when the directory already exists.
    ASSERT_TRUE (fixtures.createDirectory());
    ASSERT_TRUE (sessionFile.replaceWithData (session.getData(), session.getSize()));
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    std::cout << "integrated " << processor.getMeter()->integratedLoudness.load() << " range "
              << processor.getMeter()->loudnessRange.load() << " position " << processor.getMeter()->maxPosition.load()
              << "\n";
}

TEST (StoredFixtures, ASessionSavedByAnEarlierBuildStillLoads)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (sessionFile.loadFileAsData (bytes));
    KoluLoudnessSuiteAudioProcessor processor;
    prepareStereo (processor);
    juce::MemoryInputStream in (bytes, false);
    // No audio is fed after loading, so the readings can come only from the stored session.
    processor.LoadSession (&in);

    const auto meter = processor.getMeter();
    EXPECT_NEAR (meter->integratedLoudness.load(), expected.integratedLoudness, 0.01);
    EXPECT_NEAR (meter->loudnessRange.load(), expected.loudnessRange, 0.01);
    EXPECT_EQ (meter->maxPosition.load(), expected.maxPosition);
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, expected.preset);
}

TEST (StoredFixtures, AStateSavedByAnEarlierBuildStillRestores)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (stateFile.loadFileAsData (bytes));
    KoluLoudnessSuiteAudioProcessor processor;
    prepareStereo (processor);
    // The state must bring back the meter readings and the view fields set when writing:
    // WindowWidth 1000 and button 4 solo.
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));

    const auto meter = processor.getMeter();
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
    EXPECT_NEAR (meter->integratedLoudness.load(), expected.integratedLoudness, 0.01);
    EXPECT_NEAR (meter->loudnessRange.load(), expected.loudnessRange, 0.01);
    EXPECT_EQ (meter->maxPosition.load(), expected.maxPosition);
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, expected.preset);
    EXPECT_EQ (processor.WindowWidth, 1000);
    EXPECT_TRUE (processor.IsButton4Solo);
}
} // namespace kolu::test::stored_fixtures_test
