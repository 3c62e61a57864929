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

namespace kolu::test
{
namespace
{
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

/** Holds the user's settings file inside one change of a store, as another program or another instance's store
    would, until let go. */
class Holder
{
public:
    virtual ~Holder() = default;
    /** True while the file is still held. */
    virtual bool holding() = 0;
    /** Lets the file go and waits until the holder has ended. */
    virtual void letGo() = 0;
};

/** A store of this process on another thread; its change is given up, so nothing is written. */
class ThreadHolder : public Holder
{
public:
    explicit ThreadHolder (const juce::File& file)
    {
        std::promise<void> held;
        auto heldNow = held.get_future();
        thread = std::thread (
            [this, file, held = std::move (held)]() mutable
            {
                try
                {
                    LoudnessAnalyserPluginSettings (file).WriteSettings (
                        [&] (juce::PropertySet&)
                        {
                            held.set_value();
                            while (!released.load())
                                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                            throw std::runtime_error ("given up");
                        });
                }
                catch (const std::runtime_error&)
                {
                }
            });
        heldNow.wait();
    }
    ~ThreadHolder() override { letGo(); }
    bool holding() override { return !released.load(); }
    void letGo() override
    {
        released = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> released{ false };
    std::thread thread;
};

/** The store's test worker in a program of its own; it sets "HeldBy" when it lets go. */
class ProgramHolder : public Holder
{
public:
    explicit ProgramHolder (const juce::File& file)
    {
        const auto marker = file.getSiblingFile ("holding");
        marker.deleteFile();
        EXPECT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", file.getFullPathName(),
                                                       marker.getFullPathName(), "3000" }));
        // Starting can take long under a sanitizer; the program ends by itself if anything goes wrong.
        while (!marker.exists() && program.isRunning())
            juce::Thread::sleep (5);
        EXPECT_TRUE (marker.exists()) << program.readAllProcessOutput();
        marker.deleteFile();
    }
    bool holding() override { return program.isRunning(); }
    void letGo() override // it lets go after its time
    {
        const auto output = program.readAllProcessOutput();
        EXPECT_EQ (program.getExitCode(), 0u) << output;
    }

private:
    juce::ChildProcess program;
};

struct HolderCase
{
    const char* label;
    std::function<std::unique_ptr<Holder>()> hold;
};

/** The two ways the settings file is held: by another store of this process and by another program. */
std::vector<HolderCase> holdersOf (const juce::File& userFile)
{
    return { { "held by another instance's store", [userFile] { return std::make_unique<ThreadHolder> (userFile); } },
             { "held by another program", [userFile] { return std::make_unique<ProgramHolder> (userFile); } } };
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
} // namespace kolu::test
