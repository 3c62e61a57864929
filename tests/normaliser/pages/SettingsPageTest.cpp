/*
 * Drives SettingsPage over a LoudnessAnalyserPluginSettings store that writes to its own file, and
 * reads back what reached the file through a second store. The tests cover the user presets a
 * fresh store gets and which presets lock which controls. They check that a load stores the preset
 * before the page's set callback runs and never counts as an edit. They also cover how edits are
 * clamped and saved, the RMS window range, unit captions, a user preset gone from the file, the
 * channel layout box and the page layout.
 */
#include "SettingsPage.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolu::test::settings_page_test
{
namespace
{
// The tests expect plus or minus infinity wherever a limit or alert bound is off.
constexpr float infinity = std::numeric_limits<float>::infinity();

// A page over a settings file of its own, with both callbacks counted.
class SettingsPageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("settings-page-test", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        file = folder.getChildFile ("KoluLoudnessSuiteSurround.settings");
    }

    void TearDown() override
    {
        page.reset();
        store.reset();
        folder.deleteRecursively();
    }

    SettingsPage& makePage()
    {
        store = std::make_unique<LoudnessAnalyserPluginSettings> (file);
        page = std::make_unique<SettingsPage> (*store);
        // Reads the store at the moment of the call, so the test can tell whether the preset was
        // saved as current before the page announced it.
        page->presetSetCallback = [this] (MeterWarningPreset p)
        {
            ++setCalls;
            lastPresetWhenSet = store->GetLastPresetName();
            EXPECT_EQ (lastPresetWhenSet, juce::String (p.preset.Name));
        };
        page->presetModifiedCallback = [this] { ++modifiedCalls; };
        return *page;
    }

    void load (const juce::String& name) { page->SetPreset (store->GetMeterPreset (name)); }

    // Lets the asynchronous reports of the controls arrive.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    juce::String stored (const juce::String& key)
    {
        // A fresh store over the same file shows what was actually written, not what the fixture's
        // store holds in memory. "<absent>" marks a key never written.
        return LoudnessAnalyserPluginSettings (file).ReadSetting (key, "<absent>");
    }

    juce::File folder, file;
    std::unique_ptr<LoudnessAnalyserPluginSettings> store;
    std::unique_ptr<SettingsPage> page;
    int setCalls = 0, modifiedCalls = 0;
    juce::String lastPresetWhenSet;
};

TEST_F (SettingsPageFixture, AFreshStoreGetsTheThreeUserPresets)
{
    makePage();
    for (const char* name : { "User", "User 2", "User 3" })
    {
        const auto p = store->GetMeterPreset (name);
        SCOPED_TRACE (name);
        EXPECT_FALSE (p.preset.IsFactoryPreset);
        EXPECT_EQ (p.preset.Category, 4);
        EXPECT_EQ (p.preset.IntegratedGatingType, 1);
        EXPECT_EQ (p.preset.TargetIntegratedLoudness, -23.0f);
        EXPECT_EQ (p.preset.UpperIntegratedLoudnessToleranceLimit, -22.5f);
        EXPECT_EQ (p.preset.LowerIntegratedLoudnessToleranceLimit, -23.5f);
        EXPECT_EQ (p.preset.MaxTruePeak, -1.0f);
        EXPECT_EQ (p.warnings, WarningSettings{});
    }
}

TEST_F (SettingsPageFixture, OnlyAMissingUserPresetIsAdded)
{
    {
        // Scoped so this store is gone before makePage opens the file again.
        LoudnessAnalyserPluginSettings before (file);
        for (const char* name : { "User", "User 3" })
        {
            MeterPreset preset;
            preset.Name = name;
            preset.TargetIntegratedLoudness = -16.0f;
            preset.UpperIntegratedLoudnessToleranceLimit = -15.0f;
            preset.LowerIntegratedLoudnessToleranceLimit = -17.0f;
            before.SaveNewPreset (preset, {});
        }
    }
    makePage();
    EXPECT_EQ (store->GetMeterPreset ("User").preset.TargetIntegratedLoudness, -16.0f);
    EXPECT_EQ (store->GetMeterPreset ("User 3").preset.TargetIntegratedLoudness, -16.0f);
    EXPECT_EQ (store->GetMeterPreset ("User 2").preset.TargetIntegratedLoudness, -23.0f);
    // Three entries mean only "User 2" was added, and the two existing ones were kept rather than
    // duplicated.
    EXPECT_EQ (juce::JSON::parse (stored ("Presets")).size(), 3);
}

TEST_F (SettingsPageFixture, LoadingLocksFactoryPresetsOnly)
{
    makePage();
    struct Case
    {
        const char* name;
        bool locked;
    };
    for (const auto& c : { Case{ "EBU R-128 v.3", true }, Case{ "User 2", false } })
    {
        SCOPED_TRACE (c.name);
        load (c.name);
        EXPECT_EQ (page->presetName, c.name);
        // Factory presets make the level controls read-only. The category box stays usable with
        // item 1 disabled, and the RMS window stays editable either way.
        EXPECT_EQ (page->targetSlider.plusButton.isEnabled(), !c.locked);
        EXPECT_EQ (page->targetSlider.minusButton.isEnabled(), !c.locked);
        EXPECT_EQ (page->truePeakLimitSlider.editor.isReadOnly(), c.locked);
        EXPECT_EQ (page->categoryBox.isItemEnabled (1), !c.locked);
        EXPECT_TRUE (page->categoryBox.isEnabled());
        EXPECT_TRUE (page->rmsWindowSlider.plusButton.isEnabled());
        EXPECT_EQ (page->targetSlider.value, -23.0f);
        EXPECT_EQ (page->upperLimitSlider.value, -22.5f);
        EXPECT_EQ (stored ("CurrentPreset"), c.name);
        // Unset alert bounds show as "OFF" at the ends of every slider.
        EXPECT_EQ (page->truePeakAlertSlider.maxEditor->getText(), "OFF");
        EXPECT_EQ (page->rmsAlertSlider.minEditor->getText(), "OFF");
    }
}

TEST_F (SettingsPageFixture, ALoadStoresThePresetBeforeTheOwnerHearsOfItAndIsNoEdit)
{
    makePage();
    const char* sequence[] = { "EBU R-128 v.3", "ATSC A/85:2013", "ATSC A/85:2013 Dialogue Gated",
                               "User",          "User 2",         "User 3" };
    int expectedSetCalls = 0;
    for (const auto* name : sequence)
    {
        SCOPED_TRACE (name);
        load (name);
        settle();
        // Each load calls back exactly once, and by then the store names the preset as current
        // both in memory and on disk.
        EXPECT_EQ (++expectedSetCalls, setCalls);
        EXPECT_EQ (lastPresetWhenSet, name);
        EXPECT_EQ (stored ("CurrentPreset"), name);
    }
    EXPECT_EQ (modifiedCalls, 0);
}

TEST_F (SettingsPageFixture, ReloadingThePresetShownSavesNothing)
{
    makePage();
    load ("EBU R-128 v.3");
    settle();
    // With the file deleted, any write from the second load of the same preset would recreate it.
    ASSERT_TRUE (file.deleteFile());
    load ("EBU R-128 v.3");
    settle();
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (modifiedCalls, 0);
}

TEST_F (SettingsPageFixture, AlertEditOfAFactoryPresetIsStoredUnderItsNameOnly)
{
    makePage();
    load ("EBU R-128 v.3");
    const auto presetsBefore = stored ("Presets");
    // Short-term max -10 is kept as is. Momentary min at -100 is stored as −infinity and true-peak
    // max at 0 as +infinity, the unset values.
    page->shortTermAlertSlider.slider->setMaxValue (-10.0, juce::sendNotificationSync, false);
    page->momentaryAlertSlider.slider->setMinValue (-100.0, juce::sendNotificationSync, false);
    page->truePeakAlertSlider.slider->setValue (0.0, juce::sendNotificationSync);
    const auto warnings = LoudnessAnalyserPluginSettings (file).GetMeterPreset ("EBU R-128 v.3").warnings;
    EXPECT_EQ (warnings.MaxShortTermLoudness, -10.0f);
    EXPECT_EQ (warnings.MinMomentaryLoudness, -infinity);
    EXPECT_EQ (warnings.MaxTruePeak, infinity);
    // Alert edits go to the warnings kept under the factory name, and the preset list itself is
    // untouched.
    EXPECT_EQ (stored ("Presets"), presetsBefore);
    EXPECT_GT (modifiedCalls, 0);
}

TEST_F (SettingsPageFixture, EditsOfAUserPreset)
{
    struct Case
    {
        const char* name;
        std::function<void (SettingsPage&)> edit;
        std::function<void (const MeterPreset&)> check;
    };
    // The cases run in order on the same User 2 preset and each edit is saved, so later rows start
    // from earlier ones. Upper limits at or below target become target + 0.1 (−22.9), and lower at
    // target becomes target − 0.1. A true peak of 0 means no limit. Moving target to −18 drags the
    // saved upper of −22.9 to −17.9. Gating id 3 stores type 2.
    const Case cases[] = {
        { "upper at target", [] (SettingsPage& p) { p.upperLimitSlider.setValue (-23.0f); },
          [] (const MeterPreset& s) { EXPECT_EQ (s.UpperIntegratedLoudnessToleranceLimit, -22.9f); } },
        { "upper below target", [] (SettingsPage& p) { p.upperLimitSlider.setValue (-30.0f); },
          [] (const MeterPreset& s) { EXPECT_EQ (s.UpperIntegratedLoudnessToleranceLimit, -22.9f); } },
        { "lower at target", [] (SettingsPage& p) { p.lowerLimitSlider.setValue (-23.0f); },
          [] (const MeterPreset& s) { EXPECT_EQ (s.LowerIntegratedLoudnessToleranceLimit, -23.1f); } },
        { "true peak 0", [] (SettingsPage& p) { p.truePeakLimitSlider.setValue (0.0f); },
          [] (const MeterPreset& s) { EXPECT_EQ (s.MaxTruePeak, infinity); } },
        { "target", [] (SettingsPage& p) { p.targetSlider.setValue (-18.0f); },
          [] (const MeterPreset& s)
          {
              EXPECT_EQ (s.TargetIntegratedLoudness, -18.0f);
              EXPECT_EQ (s.UpperIntegratedLoudnessToleranceLimit, -17.9f);
          } },
        { "gating", [] (SettingsPage& p) { p.gatingBox.setSelectedId (3, juce::sendNotificationSync); },
          [] (const MeterPreset& s) { EXPECT_EQ (s.IntegratedGatingType, 2); } },
    };
    makePage();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load ("User 2");
        c.edit (*page);
        c.check (LoudnessAnalyserPluginSettings (file).GetMeterPreset ("User 2").preset);
        // Switching away makes the next load of User 2 a real change, since reloading the preset
        // shown does nothing.
        load ("User");
    }
    EXPECT_EQ (page->editedPreset.preset.Name, "User");
}

TEST_F (SettingsPageFixture, AShortTermLimitOfZeroIsKeptAsNoLimitOnThePage)
{
    makePage();
    load ("User");
    // On a user preset, a short-term limit of 0 becomes infinity in the edited preset.
    page->shortTermLimitSlider.setValue (0.0f);
    EXPECT_EQ (page->editedPreset.preset.ShortTermLoudnessLimit, infinity);
}

// The store gives the window only when it is a positive multiple of 100; the page keeps it within 100 to 10000.
TEST_F (SettingsPageFixture, RmsWindow)
{
    // 20000 is a positive multiple of 100 but above the page's range, so the page shows 10000 with
    // a read-only editor, and a load writes 10000 back.
    LoudnessAnalyserPluginSettings (file).WriteSettings ([] (juce::PropertySet& s)
                                                         { s.setValue ("RmsWindowLength", 20000); });
    makePage();
    EXPECT_EQ (page->rmsWindowSlider.value, 10000);
    EXPECT_TRUE (page->rmsWindowSlider.editor.isReadOnly());
    load ("EBU R-128 v.3");
    EXPECT_EQ (stored ("RmsWindowLength"), "10000");

    struct Case
    {
        int start;
        bool plus;
    };
    for (const auto& c : { Case{ 10000, true }, Case{ 100, false } })
    {
        page->rmsWindowSlider.setValue (c.start);
        EXPECT_EQ (stored ("RmsWindowLength"), juce::String (c.start));
        const auto modified = modifiedCalls;
        ASSERT_TRUE (file.deleteFile());
        (c.plus ? page->rmsWindowSlider.plusButton : page->rmsWindowSlider.minusButton).triggerClick();
        settle();
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_EQ (modifiedCalls, modified);
        EXPECT_EQ (page->rmsWindowSlider.value, c.start);
    }
}

TEST_F (SettingsPageFixture, UnitsInTheCaptions)
{
    makePage();
    load ("User");
    EXPECT_EQ (page->targetLabel.getText(), "Target Integrated\nLoudness (LUFS)");
    // Id 2 switches every loudness caption to LKFS, while true peak stays dbTP and the window
    // stays ms. The choice survives loading another preset.
    page->fullScaleUnitBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page->targetLabel.getText(), "Target Integrated\nLoudness (LKFS)");
    EXPECT_EQ (page->upperLimitLabel.getText(), "Upper Integrated Loudness\nTolerance Limit (LKFS)");
    EXPECT_EQ (page->shortTermLimitLabel.getText(), "Short Term Limit (LKFS)");
    EXPECT_EQ (page->truePeakLimitLabel.getText(), "True Peak Limit (dbTP)");
    EXPECT_EQ (page->rmsWindowLabel.getText(), "RMS Window Length (ms)");
    load ("ATSC A/85:2013");
    EXPECT_EQ (page->lowerLimitLabel.getText(), "Lower Integrated Loudness\nTolerance Limit (LKFS)");
}

TEST_F (SettingsPageFixture, AUserPresetMissingFromTheFileThrowsAndSavesNothingElse)
{
    makePage();
    load ("User 3");
    // Empties the file's preset list without the page knowing, so User 3 no longer exists when the
    // page saves an edit.
    LoudnessAnalyserPluginSettings (file).WriteSettings ([] (juce::PropertySet& s) { s.setValue ("Presets", "[]"); });
    const auto warningsBefore = stored ("Warnings");
    const auto modified = modifiedCalls;
    try
    {
        page->targetSlider.setValue (-20.0f);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        // The throw comes before anything else is saved, so the warnings on disk and the edit
        // count stay as they were.
        EXPECT_STREQ (e.what(), "Custom preset doesn't exists!");
    }
    EXPECT_EQ (stored ("Warnings"), warningsBefore);
    EXPECT_EQ (modifiedCalls, modified);
}

TEST_F (SettingsPageFixture, APickInTheLayoutBoxIsRecorded)
{
    makePage();
    load ("User");
    // The test fills the box and the matching type names itself, with ids 1 and 2, and adds the
    // page as the box's listener. Id 2 then maps to the second name, L_R_C.
    page->channelConfigurationBox.addItemList ({ "5.0 Surround", "L R C" }, 1);
    page->channelConfigurationTypes = { "L_R_C_Ls_Rs", "L_R_C" };
    page->channelConfigurationBox.addListener (page.get());
    page->channelConfigurationBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page->channelConfigurationType, L_R_C);
    EXPECT_GT (modifiedCalls, 0);
}

TEST_F (SettingsPageFixture, Layout)
{
    makePage();
    load ("User");
    struct Case
    {
        bool showChannels;
        int x0;
    };
    for (const auto& c : { Case{ false, 95 }, Case{ true, 20 } })
    {
        page->showChannelConfiguration = c.showChannels;
        page->setSize (640, 500); // cx 320, cy 250
        // On the second pass the size is unchanged, so setSize would not lay out again; resized is
        // called directly to apply the new flag.
        page->resized();
        EXPECT_EQ (page->categoryBox.getBounds(), juce::Rectangle<int> (20, 25, 140, 30));
        EXPECT_EQ (page->lowerLimitLabel.getBounds(), juce::Rectangle<int> (470, 65, 150, 30));
        // The bottom row starts at x 95 with the channel box hidden and at 20 with it shown, and
        // the RMS slider is always 300 px to the right. A hidden box gets empty bounds.
        EXPECT_EQ (page->truePeakLimitSlider.getBounds(), juce::Rectangle<int> (c.x0, 165, 140, 30));
        EXPECT_EQ (page->rmsWindowSlider.getBounds(), juce::Rectangle<int> (c.x0 + 300, 165, 140, 30));
        EXPECT_EQ (page->channelConfigurationBox.getBounds(),
                   c.showChannels ? juce::Rectangle<int> (470, 165, 140, 30) : juce::Rectangle<int>());
    }
    EXPECT_EQ (page->customAlertsLabel.getBounds(), juce::Rectangle<int> (20, 205, 600, 30));
    EXPECT_EQ (page->maxLabel.getBounds(), juce::Rectangle<int> (63, 265, 50, 30));
    EXPECT_EQ (page->minLabel.getBounds(), juce::Rectangle<int> (63, 385, 50, 30));
    EXPECT_EQ (page->shortTermAlertSlider.getBounds(), juce::Rectangle<int> (113, 265, 100, 150));
    EXPECT_EQ (page->truePeakAlertLabel.getBounds(), juce::Rectangle<int> (473, 235, 100, 30));
    EXPECT_EQ (page->alertFrame.getBounds(), juce::Rectangle<float> (20, 215, 600, 210));
}

} // namespace
} // namespace kolu::test::settings_page_test
