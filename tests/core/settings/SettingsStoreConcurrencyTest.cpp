/*
 * Tests that the plug-in settings store keeps every change when several threads or several
 * processes write one settings file, and how its waits and cached copy behave while another
 * process holds that file. Other processes run the KOLU_SETTINGS_STORE_WORKER program with a
 * "save" or "hold" command. A holding worker creates a marker file once it holds the settings
 * file, and the tests poll for that marker before acting. The worker's own change shows up as a
 * "HeldBy" setting of "worker". expectEveryPresetSaved rereads the final file with a fresh store
 * and checks the count, the values and the last preset name.
 */
#include "SettingsStoreFixture.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace settings_store_concurrency_test
{

using namespace kolu;

namespace
{
// 4 writers of 10 presets each add 40 presets per test.
constexpr int writers = 4;
constexpr int presetsPerWriter = 10;

void expectEveryPresetSaved (const juce::File& settingsFile, const juce::StringArray& prefixes)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    juce::StringArray problems;
    // A store on an empty file lists 24 presets, so 4 prefixes give 24 + 40 = 64. Any problems
    // GetAllPresets reports while reading must be absent.
    EXPECT_EQ (store.GetAllPresets (&problems).size(), 24u + static_cast<size_t> (prefixes.size() * presetsPerWriter));
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    for (const auto& prefix : prefixes)
    {
        for (int n = 0; n < presetsPerWriter; ++n)
        {
            SCOPED_TRACE ((prefix + juce::String (n)).toStdString());
            const auto saved = store.GetMeterPreset (prefix + juce::String (n));
            // Preset n was saved with target -n and MaxRMS n (e.g. "thread 2 preset 7" gives -7
            // and 7), so a lost or crossed write shows up here.
            EXPECT_EQ (saved.preset.TargetIntegratedLoudness, -static_cast<float> (n));
            EXPECT_EQ (saved.warnings.MaxRMS, static_cast<float> (n));
        }
    }
    // Whichever writer saved last, its final SaveAsLastPreset used n = 9, so the name ends in "9".
    EXPECT_TRUE (store.GetLastPresetName().endsWith (juce::String (presetsPerWriter - 1)));
}
} // namespace

using SettingsStoreConcurrency = SettingsStoreFixture;

TEST_F (SettingsStoreConcurrency, StoresOnSeveralThreadsKeepEveryPreset)
{
    juce::StringArray prefixes;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
    {
        const auto prefix = "thread " + juce::String (w) + " preset ";
        prefixes.add (prefix);
        // The prefix is captured by value, since the loop's copy ends before the thread runs.
        threads.emplace_back (
            [this, prefix]
            {
                // Each thread has its own store, as each plug-in instance has.
                LoudnessAnalyserPluginSettings store (settingsFile);
                for (int n = 0; n < presetsPerWriter; ++n)
                {
                    MeterPreset preset;
                    preset.Name = (prefix + juce::String (n)).toStdString();
                    preset.TargetIntegratedLoudness = -static_cast<float> (n);
                    WarningSettings warnings;
                    warnings.MaxRMS = static_cast<float> (n);
                    store.SaveNewPreset (preset, warnings);
                    // Saving the preset and marking it as last are separate operations, so other
                    // threads' calls can fall between them.
                    store.SaveAsLastPreset (prefix + juce::String (n));
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    expectEveryPresetSaved (settingsFile, prefixes);
}

TEST_F (SettingsStoreConcurrency, ProgramsWritingAtOnceKeepEveryPreset)
{
    juce::StringArray prefixes;
    std::vector<std::unique_ptr<juce::ChildProcess>> programs;
    for (int w = 0; w < writers; ++w)
    {
        const auto prefix = "program " + juce::String (w) + " preset ";
        prefixes.add (prefix);
        auto program = std::make_unique<juce::ChildProcess>();
        // The worker gets its command, the file, a name prefix and how many presets to save.
        ASSERT_TRUE (
            program->start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "save", settingsFile.getFullPathName(),
                                               prefix, juce::String (presetsPerWriter) }));
        programs.push_back (std::move (program));
    }
    for (auto& program : programs)
    {
        const auto output = program->readAllProcessOutput(); // waits for the end
        // The worker's output is shown only when its exit code is not 0.
        EXPECT_EQ (exitCodeAtEnd (*program), 0u) << output;
    }
    expectEveryPresetSaved (settingsFile, prefixes);
}

TEST_F (SettingsStoreConcurrency, ASaveWaitsForAnotherProgramsChangeAndBothSurvive)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    store.GetAllPresets(); // read before the other program starts its change

    const auto marker = folder.getChildFile ("holding");
    juce::ChildProcess program;
    // The worker holds the file for 400 ms.
    ASSERT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", settingsFile.getFullPathName(),
                                                   marker.getFullPathName(), "400" }));
    // Starting can take long under a sanitizer; the program ends by itself if anything goes wrong.
    while (!marker.exists() && program.isRunning())
        juce::Thread::sleep (5);
    ASSERT_TRUE (marker.exists()) << program.readAllProcessOutput();

    // The other program holds the file: this save must wait for it and then build on its change.
    store.SaveNewPreset (userPreset ("Saved meanwhile"), {});
    // The save above returns only once the worker has let go. Because the store's reading predates
    // the worker's change, it must reread the file rather than write back its old copy, or
    // "HeldBy" would be lost.
    const auto output = program.readAllProcessOutput();
    ASSERT_EQ (exitCodeAtEnd (program), 0u) << output;

    LoudnessAnalyserPluginSettings later (settingsFile);
    EXPECT_TRUE (later.DoesPresetExist ("Saved meanwhile"));
    EXPECT_EQ (later.ReadSetting ("HeldBy"), "worker");
}

TEST_F (SettingsStoreConcurrency, TheCachedCopyIsReadWhileAnotherProgramHoldsTheFile)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    store.SaveAsLastPreset ("Youtube");

    const auto marker = folder.getChildFile ("holding");
    juce::ChildProcess program;
    // A 3000 ms hold leaves time to check the cached copy while the worker still runs.
    ASSERT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", settingsFile.getFullPathName(),
                                                   marker.getFullPathName(), "3000" }));
    while (!marker.exists() && program.isRunning())
        juce::Thread::sleep (5);
    ASSERT_TRUE (marker.exists()) << program.readAllProcessOutput();

    // A paint or timer callback gets the copy at once: it neither waits for the file nor sees the
    // change the other program is making.
    const auto cached = store.getCachedSettings();
    // If getCachedSettings had waited for the file, the worker would already have ended.
    EXPECT_TRUE (program.isRunning()) << "the cached copy waited for the other program";
    ASSERT_NE (cached, nullptr);
    EXPECT_EQ (cached->lastPresetName, "Youtube");
    EXPECT_FALSE (cached->values.containsKey ("HeldBy"));

    // Any operation brings it up to date, after waiting for the file like every operation.
    store.refreshCache();
    // Once the worker has let go, the refreshed copy holds its change.
    EXPECT_EQ (store.getCachedSettings()->values["HeldBy"], "worker");
    const auto output = program.readAllProcessOutput();
    EXPECT_EQ (exitCodeAtEnd (program), 0u) << output;
}

TEST_F (SettingsStoreConcurrency, AStoreOpenedLaterWaitsOnlyAsLongAsAskedAndThenReadsTheFileAfresh)
{
    // The default user file is deleted before and after, so the test starts from nothing and
    // leaves nothing behind.
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    userFile.deleteFile();
    LoudnessAnalyserPluginSettings (userFile).SaveAsLastPreset ("Youtube");

    // This constructor takes no file; it uses the default user file and reads nothing until the
    // first operation.
    LoudnessAnalyserPluginSettings store (
        MeterPreset::GetFactoryPresets (false),
        LoudnessAnalyserPluginSettings::OpenLater (LoudnessAnalyserPluginSettings::defaultWaitMs));
    EXPECT_EQ (store.getFile(), userFile);
    // Nothing is read before the first operation.
    EXPECT_EQ (store.getCachedSettings()->lastPresetName, "EBU R-128 v.3");
    // Before any reading, the cache holds only defaults: no values and the default last preset.
    EXPECT_EQ (store.getCachedSettings()->values.size(), 0);

    const auto marker = folder.getChildFile ("holding");
    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", userFile.getFullPathName(),
                                                   marker.getFullPathName(), "3000" }));
    while (!marker.exists() && program.isRunning())
        juce::Thread::sleep (5);
    ASSERT_TRUE (marker.exists()) << program.readAllProcessOutput();

    // Given 50 ms, the read gives up while the 3000 ms hold goes on, throwing runtime_error and
    // leaving the cache unchanged.
    EXPECT_THROW (store.GetLastPreset (50), std::runtime_error);
    EXPECT_TRUE (program.isRunning()) << "the short wait waited for the other program";
    EXPECT_EQ (store.getCachedSettings()->lastPresetName, "EBU R-128 v.3");

    const auto output = program.readAllProcessOutput();
    ASSERT_EQ (exitCodeAtEnd (program), 0u) << output;
    // The same store, asked again after the worker ended, reads the file afresh: the name saved
    // before and the worker's change.
    EXPECT_EQ (store.GetLastPreset (50).preset.Name, "Youtube");
    EXPECT_EQ (store.ReadSetting ("HeldBy"), "worker");
    userFile.deleteFile();
}

// A plug-in's store: every operation given no wait of its own takes the store's short one, so no call from a
// plug-in's window can wait the program's half minute for a held file.
TEST_F (SettingsStoreConcurrency, EveryOperationOfAStoreOpenedLaterTakesItsShortWait)
{
    const auto userFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    userFile.deleteFile();
    {
        LoudnessAnalyserPluginSettings user (userFile);
        user.SaveNewPreset (userPreset ("Mine"), {});
    }
    // OpenLater(50) sets the wait every operation takes when given none of its own.
    LoudnessAnalyserPluginSettings store (MeterPreset::GetFactoryPresets (false),
                                          LoudnessAnalyserPluginSettings::OpenLater (50));
    EXPECT_EQ (store.getOperationWaitMs(), 50);
    // Reading now, before the hold, puts "Mine" in the cache for the checks below.
    store.refreshCache();

    const auto marker = folder.getChildFile ("holding");
    juce::ChildProcess program;
    // The 20000 ms hold far outlasts every 50 ms wait, so each failed call should return long
    // before it ends.
    ASSERT_TRUE (program.start (juce::StringArray{ KOLU_SETTINGS_STORE_WORKER, "hold", userFile.getFullPathName(),
                                                   marker.getFullPathName(), "20000" }));
    while (!marker.exists() && program.isRunning())
        juce::Thread::sleep (5);
    ASSERT_TRUE (marker.exists()) << program.readAllProcessOutput();

    struct Operation
    {
        const char* label;
        std::function<void()> call;
    };
    // Each operation, reading or writing, must throw FileHeld while the worker is still running.
    const Operation operations[] = {
        { "GetAllPresets", [&] { store.GetAllPresets(); } },
        { "GetMeterPreset", [&] { store.GetMeterPreset ("Mine"); } },
        { "DoesPresetExist", [&] { store.DoesPresetExist ("Mine"); } },
        { "GetLastPresetName", [&] { store.GetLastPresetName(); } },
        { "GetRMSWindowLength", [&] { store.GetRMSWindowLength(); } },
        { "GetLastChannelConfiguration", [&] { store.GetLastChannelConfiguration (6); } },
        { "ReadSetting", [&] { store.ReadSetting ("HeldBy"); } },
        { "SaveAsLastPreset", [&] { store.SaveAsLastPreset ("Mine"); } },
        { "UpdateWarningSetting", [&] { store.UpdateWarningSetting ("Mine", {}); } },
        { "SaveNewPreset", [&] { store.SaveNewPreset (userPreset ("Another"), {}); } },
        { "SaveLastChannelConfiguration", [&] { store.SaveLastChannelConfiguration (6, L_R_C_Ls_Rs_LFE); } },
        { "WriteSettings", [&] { store.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("Mine", 1); }); } },
        { "refreshCache", [&] { store.refreshCache(); } },
    };
    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.label);
        EXPECT_THROW (operation.call(), LoudnessAnalyserPluginSettings::FileHeld);
        ASSERT_TRUE (program.isRunning()) << "the operation waited for the other program";
    }

    // The cached lookups answer at once from the last reading.
    const auto cached = store.getCachedPresets();
    // "Mine" comes from the reading made before the hold.
    EXPECT_TRUE (std::any_of (cached.begin(), cached.end(), [] (const auto& p) { return p.preset.Name == "Mine"; }));
    ASSERT_TRUE (store.findCachedPreset ("Mine").has_value());
    // -16 is the loudness userPreset gives "Mine".
    EXPECT_FLOAT_EQ (store.findCachedPreset ("Mine")->preset.TargetIntegratedLoudness, -16.0f);
    // The save of "Another" failed, so the cache never got it.
    EXPECT_FALSE (store.findCachedPreset ("Another").has_value());
    EXPECT_TRUE (program.isRunning());

    // Killing the worker ends the 20 s hold early; waiting for it lets the file be deleted
    // afterwards.
    program.kill();
    program.waitForProcessToFinish (10000);
    userFile.deleteFile();
}

} // namespace settings_store_concurrency_test
