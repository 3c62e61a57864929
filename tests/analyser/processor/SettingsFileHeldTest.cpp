#include "SettingsFileHolders.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kolu::test::settings_file_held_test
{
namespace
{
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

/** The user's own preset "Mine", with its warnings (MaxRMS -3), made the last one used. */
void chooseOwnPreset (LoudnessAnalyserPluginSettings& user)
{
    MeterPreset mine = user.factoryPresets.at ("Spotify");
    mine.Name = "Mine";
    WarningSettings warnings;
    warnings.MaxRMS = -3.0f;
    user.SaveNewPreset (mine, warnings);
    user.SaveAsLastPreset ("Mine");
}

TEST (AnalyserProcessorSettingsHeld, OpensAtOnceWithTheFactoryPresetsAndLeavesTheUsersFileAlone)
{
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    for (const auto& c : holdersOf (userFile))
    {
        SCOPED_TRACE (c.label);
        userFile.deleteFile();
        {
            LoudnessAnalyserPluginSettings user (userFile);
            chooseOwnPreset (user);
        }
        const auto before = contentOf (userFile);

        auto holder = c.hold();
        auto processor = std::make_unique<KoluLoudnessSuiteAudioProcessor>();
        // It did not wait for the holder to let go.
        EXPECT_TRUE (holder->holding());
        EXPECT_EQ (processor->getCurrentPreset().preset.Name, "EBU R-128 v.3");
        EXPECT_EQ (processor->getCurrentPreset().warnings.MaxRMS, WarningSettings().MaxRMS);
        EXPECT_EQ (processor->settings.getCachedSettings()->lastPresetName, "EBU R-128 v.3");
        EXPECT_TRUE (processor->exceptionStatus.exceptionOccurred.load());
        const auto message = processor->exceptionStatus.getExceptionMessage();
        EXPECT_TRUE (message.contains ("factory presets")) << message;
        EXPECT_TRUE (message.contains ("is held by another program")) << message;

        holder->letGo();
        const auto afterHolder = contentOf (userFile);
        if (dynamic_cast<ThreadHolder*> (holder.get()) != nullptr)
        {
            EXPECT_EQ (afterHolder, before); // that holder gave its change up
        }

        // Once the file is free the store reads the user's presets; nothing from the wait is written over them.
        const auto all = processor->settings.GetAllPresets();
        EXPECT_TRUE (std::any_of (all.begin(), all.end(), [] (const auto& p) { return p.preset.Name == "Mine"; }));
        processor.reset();
        EXPECT_EQ (contentOf (userFile), afterHolder);

        LoudnessAnalyserPluginSettings later (userFile);
        EXPECT_EQ (later.GetLastPresetName(), "Mine");
        EXPECT_EQ (later.GetMeterPreset ("Mine").warnings.MaxRMS, -3.0f);
    }
    userFile.deleteFile();
}

// A host prepares and restores on its own threads: with the file held, neither waits for it, the meter is built from
// the store's last reading, the host's state is restored, and no error is left standing.
TEST (AnalyserProcessorSettingsHeld, PreparationAndHostStateGoOnWithoutTheFile)
{
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    for (const auto& c : holdersOf (userFile))
    {
        SCOPED_TRACE (c.label);
        userFile.deleteFile();
        {
            LoudnessAnalyserPluginSettings user (userFile);
            chooseOwnPreset (user);
            user.WriteSettings ([] (juce::PropertySet& stored) { stored.setValue ("RmsWindowLength", 600); });
        }

        // A host's saved states: a session metered with "Mine", with "Mine" current and with "Spotify" chosen since.
        juce::MemoryBlock stateMine, stateSpotify;
        {
            KoluLoudnessSuiteAudioProcessor source;
            source.prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            source.meteringActive = true;
            for (int i = 0; i < 200; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < 512; ++n)
                        block.setSample (ch, n, 0.25f * (float) std::sin (0.05 * (i * 512 + n)));
                source.processBlock (block, midi);
            }
            source.getStateInformation (stateMine);
            source.SetCurrentPreset ("Spotify");
            source.getStateInformation (stateSpotify);
            ASSERT_FALSE (source.exceptionStatus.exceptionOccurred.load());
        }
        const auto before = contentOf (userFile);

        KoluLoudnessSuiteAudioProcessor processor; // reads the file while it is free
        ASSERT_EQ (processor.getCurrentPreset().preset.Name, "Mine");

        auto holder = c.hold();
        processor.prepareToPlay (44100.0, 256);
        EXPECT_TRUE (holder->holding());
        const auto prepared = processor.getMeter();
        ASSERT_NE (prepared, nullptr);
        EXPECT_EQ (prepared->RmsFrameLengthMs, 600); // as the store last read it
        EXPECT_EQ (prepared->channelConfiguration.type, Stereo);

        // The user preset that is current stays, with its bounds, and the session is restored.
        processor.setStateInformation (stateMine.getData(), (int) stateMine.getSize());
        EXPECT_TRUE (holder->holding());
        const auto restored = processor.getMeter();
        ASSERT_NE (restored, nullptr);
        EXPECT_NE (restored, prepared);
        EXPECT_GT (restored->maxPosition.load(), 0u);
        EXPECT_EQ (restored->preset.Name, "Mine");
        EXPECT_EQ (processor.getCurrentPreset().preset.Name, "Mine");
        EXPECT_EQ (processor.getCurrentPreset().warnings.MaxRMS, -3.0f);

        // A factory preset needs no file; the bounds the file may keep for it wait for the next choice.
        processor.setStateInformation (stateSpotify.getData(), (int) stateSpotify.getSize());
        EXPECT_TRUE (holder->holding());
        EXPECT_EQ (processor.getCurrentPreset().preset.Name, "Spotify");
        EXPECT_NE (processor.getMeter(), restored);

        juce::MemoryBlock written;
        processor.getStateInformation (written);
        EXPECT_TRUE (holder->holding());
        const auto element = AnalyserHostState::readElement (written.getData(), (int) written.getSize());
        ASSERT_NE (element, nullptr);
        EXPECT_TRUE (element->hasAttribute ("ChannelConfiguration"));

        EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load())
            << processor.exceptionStatus.getExceptionMessage();

        holder->letGo();
        if (dynamic_cast<ThreadHolder*> (holder.get()) != nullptr)
        {
            EXPECT_EQ (contentOf (userFile), before);
        }
    }
    userFile.deleteFile();
}

TEST (AnalyserProcessorSettingsHeld, AFreeFileGivesTheLastPresetWithoutAnError)
{
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    userFile.deleteFile();
    {
        LoudnessAnalyserPluginSettings user (userFile);
        WarningSettings warnings;
        warnings.MaxRMS = -4.0f;
        user.UpdateWarningSetting ("Spotify", warnings);
        user.SaveAsLastPreset ("Spotify");
    }
    KoluLoudnessSuiteAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentPreset().preset.Name, "Spotify");
    EXPECT_EQ (processor.getCurrentPreset().warnings.MaxRMS, -4.0f);
    EXPECT_FALSE (processor.exceptionStatus.exceptionOccurred.load());
    userFile.deleteFile();
}
} // namespace
} // namespace kolu::test::settings_file_held_test
