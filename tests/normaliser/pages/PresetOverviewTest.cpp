/*
 * Checks PresetOverview in three ways. First, the text summary it makes for factory presets.
 * Second, a combo box over a SettingsPage that lists factory then user presets, with the preset it
 * loads at start and which picks load one. Third, its layout. The fixture gives each test its own
 * settings file in a fresh folder and counts the page's preset-set callbacks as loads.
 */
#include "PresetOverview.h"

#include <gtest/gtest.h>

namespace kolu::test::preset_overview_test
{
namespace
{

TEST (PresetOverviewSummary, LinesPerPreset)
{
    struct Case
    {
        const char* name;
        const char* summary;
    };
    // Only the short-form preset adds a Max Short Term line, and the ATSC preset uses LKFS.
    const Case cases[] = {
        { "EBU R-128 v.3",
          "Target: -23.0 LUFS\nUpper Limit: -22.5 LUFS\nLower Limit: -23.5 LUFS\nTP Limit: -1.0 dbTP" },
        { "EBU R-128 s1 v.3 (Short form content)",
          "Target: -23.0 LUFS\nUpper Limit: -22.5 LUFS\nLower Limit: -23.5 LUFS\nTP Limit: -1.0 dbTP\n"
          "Max Short Term: -17.5 LUFS" },
        { "ATSC A/85:2013",
          "Target: -24.0 LKFS\nUpper Limit: -22.0 LKFS\nLower Limit: -26.0 LKFS\nTP Limit: -2.0 dbTP" },
    };
    const auto factory = MeterPreset::GetFactoryPresets();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // GetFactoryPresets is keyed by preset name, so a renamed preset fails here before the
        // summary is compared.
        ASSERT_TRUE (factory.count (c.name));
        EXPECT_EQ (PresetOverview::summaryOf (factory.at (c.name)).toStdString(), std::string (c.summary));
    }
}

// An overview over a page over a settings file of its own.
class PresetOverviewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("preset-overview-test", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        store = std::make_unique<LoudnessAnalyserPluginSettings> (folder.getChildFile ("test.settings"));
        page = std::make_unique<SettingsPage> (*store);
        page->presetSetCallback = [this] (MeterWarningPreset) { ++loads; };
        page->presetModifiedCallback = [] {};
    }

    void TearDown() override
    {
        // Torn down in reverse of construction, since the overview is built over the page and the
        // page over the store.
        overview.reset();
        page.reset();
        store.reset();
        folder.deleteRecursively();
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    juce::File folder;
    std::unique_ptr<LoudnessAnalyserPluginSettings> store;
    std::unique_ptr<SettingsPage> page;
    std::unique_ptr<PresetOverview> overview;
    int loads = 0;
};

TEST_F (PresetOverviewFixture, ListsFactoryThenUserPresetsAndLoadsTheLastOne)
{
    // Saved before the overview exists, so the overview picks "User 2" as the last preset on
    // construction, which is the single load counted.
    store->SaveAsLastPreset ("User 2");
    overview = std::make_unique<PresetOverview> (*page);
    settle();
    const auto factory = MeterPreset::GetFactoryPresets();
    auto& box = overview->presetBox;
    // Factory names in the map's order, then the three user presets. Ids start at 1, since
    // ComboBox reserves 0 for no selection.
    ASSERT_EQ (box.getNumItems(), (int) factory.size() + 3);
    EXPECT_EQ (box.getItemText (0), juce::String (factory.begin()->first));
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText ((int) factory.size()), "User");
    EXPECT_EQ (box.getItemText ((int) factory.size() + 2), "User 3");
    EXPECT_EQ (box.getTooltip(), "Select preset from list");
    EXPECT_EQ (page->presetName, "User 2");
    EXPECT_EQ (box.getText(), "User 2");
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (overview->summaryLabel.getText().startsWith ("Target: -23.0 LUFS"));
}

TEST_F (PresetOverviewFixture, PickingLoadsOnlyAnotherPreset)
{
    overview = std::make_unique<PresetOverview> (*page);
    settle();
    const auto loadsAtStart = loads;
    EXPECT_EQ (page->presetName, "EBU R-128 v.3");

    // Picking the preset already loaded loads nothing. Only a different one calls back, becomes
    // the store's last preset and refreshes the summary.
    overview->presetBox.setText ("EBU R-128 v.3", juce::sendNotificationSync);
    EXPECT_EQ (loads, loadsAtStart);

    overview->presetBox.setText ("ATSC A/85:2013", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (loads, loadsAtStart + 1);
    EXPECT_EQ (page->presetName, "ATSC A/85:2013");
    EXPECT_EQ (store->GetLastPresetName(), "ATSC A/85:2013");
    EXPECT_TRUE (overview->summaryLabel.getText().contains ("LKFS"));
}

TEST_F (PresetOverviewFixture, Layout)
{
    overview = std::make_unique<PresetOverview> (*page);
    overview->setSize (200, 120);
    // The box sits on a 25 px row inset 10 px, and the summary takes the remaining 85 px of 120.
    EXPECT_EQ (overview->presetBox.getBounds(), juce::Rectangle<int> (10, 10, 180, 25));
    EXPECT_EQ (overview->summaryLabel.getBounds(), juce::Rectangle<int> (10, 35, 180, 85));
}

} // namespace
} // namespace kolu::test::preset_overview_test
