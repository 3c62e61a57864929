/*
 * Tests the plug-in settings store's handling of channel layouts, its factory preset table, and
 * the static layout tables of ChannelConfiguration. Fixture tests build stores on the fixture's
 * settingsFile. Some write through one store and read back through a fresh one. Others write raw
 * values with storeRaw, so a store's cached reading can be compared with what the file now holds.
 * Besides the default layout for 1 to 10 channels, the tests check the errors for counts outside
 * that range, for stored names of no layout and for layout types with no description.
 */
#include "settings/SettingsStoreFixture.h"

#include "presets/ChannelConfiguration.h"

#include <gtest/gtest.h>

namespace kolu::plugin_layout_settings_test
{
namespace
{
class PluginLayoutSettings : public SettingsStoreFixture
{
protected:
    // Unlike the other tests, this store is given the factory table from
    // MeterPreset::GetFactoryPresets(false), whose contents the last fixture test checks.
    LoudnessAnalyserPluginSettings pluginStore() const
    {
        return LoudnessAnalyserPluginSettings (settingsFile, MeterPreset::GetFactoryPresets (false));
    }
};

TEST_F (PluginLayoutSettings, DefaultLayoutPerChannelCountAndRefusedCounts)
{
    struct Case
    {
        int channels;
        ChannelConfigurationType expected;
    };
    // The layout each count gets when nothing is stored for it.
    const Case cases[]{ { 1, Mono },
                        { 2, Stereo },
                        { 3, L_R_C },
                        { 4, L_R_Ls_Rs },
                        { 5, L_R_C_Ls_Rs },
                        { 6, L_R_C_Ls_Rs_LFE },
                        { 7, L_R_C_Ls_Rs_Cs_LFE },
                        { 8, L_R_C_Lss_Rss_LsR_RsR_LFE },
                        { 9, L_R_C_Lss_Rss_LsR_RsR_tsL_tsR },
                        { 10, L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR } };
    LoudnessAnalyserPluginSettings store (settingsFile);
    for (const auto& c : cases)
        EXPECT_EQ (store.GetLastChannelConfiguration (c.channels), c.expected) << c.channels << " channels";

    // Each count lies outside 1 to 10 and must throw a runtime_error naming the count, e.g. "11
    // channels are not supported. No channel layout found."; ADD_FAILURE is reached only if the
    // call returns.
    for (int count : { 0, 11, -1 })
    {
        try
        {
            store.GetLastChannelConfiguration (count);
            ADD_FAILURE() << count << " channels accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()),
                       std::to_string (count) + " channels are not supported. No channel layout found.");
        }
    }
}

TEST_F (PluginLayoutSettings, SavedLayoutsAreStoredAtOnceAndReadBack)
{
    struct Case
    {
        int channels;
        ChannelConfigurationType saved;
        const char* stored;
        ChannelConfigurationType readBack;
    };
    // The first two cases save a layout whose channel count differs from the given count (L_R_C
    // for 2, Stereo for 1), and what gets stored is that count's default ("Stereo", "Mono"). The
    // two 6-channel cases keep differently ordered layouts under their own names.
    const Case cases[]{
        { 2, L_R_C, "Stereo", Stereo },
        { 1, Stereo, "Mono", Mono },
        { 6, L_R_C_Ls_Rs_LFE, "L_R_C_Ls_Rs_LFE", L_R_C_Ls_Rs_LFE },
        { 6, L_R_C_LFE_Ls_Rs, "L_R_C_LFE_Ls_Rs", L_R_C_LFE_Ls_Rs },
    };
    for (const auto& c : cases)
    {
        LoudnessAnalyserPluginSettings store (settingsFile);
        store.SaveLastChannelConfiguration (c.channels, c.saved);
        EXPECT_EQ (storedValue ("ConfigurationFor" + juce::String (c.channels) + "Channels"), c.stored);
        EXPECT_EQ (LoudnessAnalyserPluginSettings (settingsFile).GetLastChannelConfiguration (c.channels), c.readBack);
    }

    // A direct read of a stored name that matches no layout throws, whereas the cached lookup in
    // the next test falls back to the default.
    storeRaw ("ConfigurationFor6Channels", "no such layout");
    EXPECT_THROW (LoudnessAnalyserPluginSettings (settingsFile).GetLastChannelConfiguration (6), std::runtime_error);
}

// The store's last reading, for callers that must not wait for the file: what it read, never what others saved since.
TEST_F (PluginLayoutSettings, TheCachedLayoutIsTheLastReadingOrTheDefault)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    EXPECT_EQ (store.getCachedLastChannelConfiguration (6), L_R_C_Ls_Rs_LFE) << "nothing stored yet";

    storeRaw ("ConfigurationFor6Channels", "L_R_C_LFE_Ls_Rs");
    storeRaw ("ConfigurationFor3Channels", "no such layout");
    EXPECT_EQ (store.getCachedLastChannelConfiguration (6), L_R_C_Ls_Rs_LFE) << "saved by another store since";
    store.refreshCache();
    EXPECT_EQ (store.getCachedLastChannelConfiguration (6), L_R_C_LFE_Ls_Rs);
    // Both an unknown stored name (3 channels) and a missing key (5 channels) give the count's
    // default, but a count outside 1 to 10 still throws.
    EXPECT_EQ (store.getCachedLastChannelConfiguration (3), L_R_C) << "a name of no layout";
    EXPECT_EQ (store.getCachedLastChannelConfiguration (5), L_R_C_Ls_Rs) << "nothing stored";
    EXPECT_THROW (store.getCachedLastChannelConfiguration (11), std::runtime_error);
}

TEST_F (PluginLayoutSettings, PluginFactoryTableHasNoDialogueGatedPresets)
{
    auto store = pluginStore();
    // The loop then checks every entry for dialogue gating and that the names rise strictly in
    // std::string order.
    EXPECT_EQ (store.factoryPresets.size(), 22u);
    const auto presets = store.GetMeterPresets();
    ASSERT_EQ (presets.size(), 22u);
    std::string previous;
    for (const auto& entry : presets)
    {
        EXPECT_FALSE (entry.preset.UseDialogueGating) << entry.preset.Name;
        EXPECT_LT (previous, entry.preset.Name) << "factory presets in name order";
        previous = entry.preset.Name;
    }
    EXPECT_FALSE (store.DoesPresetExist ("Netflix Original"));
    EXPECT_FALSE (store.DoesPresetExist ("ATSC A/85:2013 Dialogue Gated"));
    EXPECT_TRUE (store.DoesPresetExist ("EBU R-128 v.3"));
}

TEST (PluginChannelLayouts, AllConfigurationsUpToACountAndShortDescriptions)
{
    // GetAllConfigurations(n) yields the per-count lists for 1 to n in order. So the 6-channel
    // result's size is the sum of those lists' sizes, and its last entry is the last 6-channel
    // layout. Counts 10 and 25 both give 20 entries, so counts above 10 add nothing.
    EXPECT_TRUE (ChannelConfiguration::GetAllConfigurations (0).empty());
    EXPECT_EQ (ChannelConfiguration::GetAllConfigurations (2), (std::list<ChannelConfigurationType>{ Mono, Stereo }));
    const auto six = ChannelConfiguration::GetAllConfigurations (6);
    std::size_t expectedSix = 0;
    for (int count = 1; count <= 6; ++count)
        expectedSix += ChannelConfiguration::PossibleConfigurationsPerNumChannels.at (count).size();
    EXPECT_EQ (six.size(), expectedSix);
    EXPECT_EQ (six.back(), ChannelConfiguration::PossibleConfigurationsPerNumChannels.at (6).back());
    EXPECT_EQ (ChannelConfiguration::GetAllConfigurations (10).size(), 20u);
    EXPECT_EQ (ChannelConfiguration::GetAllConfigurations (25).size(), 20u);
    EXPECT_EQ (ChannelConfiguration::GetShortDescriptionFromConfigurationType (L_R_C_Ls_Rs_LFE), "5.1 Surround");
    // A type value with no description raises std::out_of_range rather than returning some text.
    EXPECT_THROW (
        ChannelConfiguration::GetShortDescriptionFromConfigurationType (static_cast<ChannelConfigurationType> (42)),
        std::out_of_range);
}
} // namespace
} // namespace kolu::plugin_layout_settings_test
