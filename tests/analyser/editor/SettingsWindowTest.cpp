/*
 * Tests the settings panel against a store in a scratch file, through the same fields and calls
 * the editor uses to fill it. The fixture gives the panel a 660 by 600 owner, collects every
 * reported problem as text, and records each save callback as a SavedCall. showPreset copies a
 * preset and its warnings into the panel, sets its sliders and combo boxes, rebuilds the layout
 * choice when there are more than two channels, then shows it and delivers pending messages. Tests
 * then press Save or Cancel and compare the store's raw preset text, the callback records and the
 * problem list.
 */
#include "editor/SettingsWindow.h"

#include "../session/FileTestSupport.h"
#include "support/Interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace settings_window_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// Infinite bounds are how the store keeps an alert or limit that is switched off.
constexpr auto inf = std::numeric_limits<float>::infinity();

// SavedCall records one call of the save callback with its four arguments.
struct SavedCall
{
    MeterPreset preset;
    WarningSettings warnings;
    int rmsWindowMs = 0;
    ChannelConfigurationType type = Mono;
};

/** A settings window over a store of its own file, in an owner of the editor's minimum size, filled and shown as
    the editor fills it. */
class SettingsWindowTest : public ::testing::Test
{
protected:
    SettingsWindowTest()
    {
        owner.setSize (660, 600);
        owner.addChildComponent (window);
        // Problems are collected rather than shown, so a test can require there were none or match
        // their exact text.
        window.reportProblem = [this] (const juce::String& problem) { problems.add (problem); };
    }

    void showPreset (const juce::String& name, int channels = 2)
    {
        const auto chosen = store.GetMeterPreset (name);
        showPreset (chosen.preset, chosen.warnings, channels);
    }

    // The preset is taken as given, not reloaded from the store, so a test can show one that
    // differs from or is missing in the store.
    void showPreset (const MeterPreset& preset, const WarningSettings& warnings, int channels = 2)
    {
        window.presetName = juce::String (preset.Name);
        window.editedPreset = preset;
        window.editedWarnings = warnings;
        window.SetAllSliders();
        window.SetAllComboBoxes();
        window.rmsWindowSlider.setValue (store.GetRMSWindowLength());
        if (channels > 2)
        {
            window.channelConfigurationBox.clear (juce::dontSendNotification);
            window.channelConfigurationStrings.clear();
            for (const auto type : ChannelConfiguration::GetAllConfigurations (channels))
            {
                window.channelConfigurationStrings.add (
                    ChannelConfiguration::GetStringFromChannelConfigurationType (type));
                // Item IDs run 1, 2, 3… because getNumItems() + 1 is taken before each add; a JUCE
                // ComboBox does not accept 0 as an item ID.
                window.channelConfigurationBox.addItem (ChannelConfiguration::AllChannelConfigurations.at (type),
                                                        window.channelConfigurationBox.getNumItems() + 1);
            }
            window.channelConfigurationBox.setSelectedItemIndex (0, juce::dontSendNotification);
            window.showChannelConfiguration = true;
        }
        window.show();
        // Delivering pending messages lets asynchronous updates land before the test reads the
        // panel.
        deliverPendingMessages();
    }

    // The raw stored JSON lets a test prove the preset list is byte-for-byte unchanged.
    juce::String storedPresets() { return store.ReadSetting ("Presets"); }

    ScratchFolder scratch;
    juce::File file = scratch.folder.getChildFile ("settings.xml");
    LoudnessAnalyserPluginSettings store{ file };
    std::vector<SavedCall> saved;
    juce::StringArray problems;
    juce::Component owner;
    SettingsWindow window{ [this] (MeterPreset p, WarningSettings w, int rms, ChannelConfigurationType t) {
                              saved.push_back ({ p, w, rms, t });
                          },
                           store };
};

TEST_F (SettingsWindowTest, TheThreeUserPresetsAreAddedOnceAndListed)
{
    for (const auto* name : { "User", "User 2", "User 3" })
    {
        EXPECT_TRUE (store.DoesPresetExist (name)) << name;
        const auto stored = store.GetMeterPreset (name).preset;
        EXPECT_FALSE (stored.IsFactoryPreset);
        EXPECT_EQ (stored.Category, user);
        EXPECT_FLOAT_EQ (stored.TargetIntegratedLoudness, -23.0f);
        EXPECT_FLOAT_EQ (stored.UpperIntegratedLoudnessToleranceLimit, -22.5f);
        EXPECT_FLOAT_EQ (stored.LowerIntegratedLoudnessToleranceLimit, -23.5f);
        EXPECT_FLOAT_EQ (stored.MaxTruePeak, -1.0f);
    }
    juce::StringArray listed;
    for (int i = 0; i < window.presetBox.getNumItems(); ++i)
        listed.add (window.presetBox.getItemText (i));
    EXPECT_TRUE (listed.contains ("User 2"));
    EXPECT_TRUE (listed.contains ("EBU R-128 v.3"));

    const auto before = storedPresets();
    SettingsWindow another ({}, store);
    EXPECT_EQ (storedPresets(), before) << "a later window adds nothing";
}

TEST_F (SettingsWindowTest, AFactoryPresetKeepsItsValuesButSavesItsAlerts)
{
    showPreset ("EBU R-128 v.3");
    EXPECT_FALSE (window.targetSlider.plusButton.isEnabled());
    EXPECT_TRUE (window.targetSlider.editor.isReadOnly());
    // A factory preset's values are read-only and category item 1 cannot be picked.
    EXPECT_FALSE (window.categoryBox.isItemEnabled (1));
    EXPECT_EQ (window.presetBox.getText(), "EBU R-128 v.3");

    const auto presetsBefore = storedPresets();
    // The short-term alert is narrowed to -40 … -10. The momentary alert is left at its range's
    // ends, which are saved as -inf and +inf.
    window.shortTermAlert.setMax (-10.0f);
    window.shortTermAlert.slider->setMinValue (-40.0);
    deliverPendingMessages();
    ASSERT_TRUE (click (window.saveButton));

    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
    // Saving a factory preset stores only its warnings and the last preset name; the preset list
    // stays as it was.
    EXPECT_EQ (storedPresets(), presetsBefore);
    const auto warnings = store.GetMeterPreset ("EBU R-128 v.3").warnings;
    EXPECT_FLOAT_EQ (warnings.MaxShortTermLoudness, -10.0f);
    EXPECT_FLOAT_EQ (warnings.MinShortTermLoudness, -40.0f);
    EXPECT_EQ (warnings.MaxMomentaryLoudness, inf) << "an alert maximum at the top is no maximum";
    EXPECT_EQ (warnings.MinMomentaryLoudness, -inf) << "an alert minimum at the bottom is no minimum";
    EXPECT_EQ (store.GetLastPresetName(), "EBU R-128 v.3");
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_FLOAT_EQ (saved[0].preset.TargetIntegratedLoudness, -23.0f);
    EXPECT_FALSE (window.isVisible());
}

TEST_F (SettingsWindowTest, SavingAUserPresetKeepsTheTolerancesAroundTheTarget)
{
    struct Case
    {
        const char* label;
        float target, upper, lower;
        float storedUpper, storedLower;
    };
    // An upper limit below the target is stored as target + 0.1 (-20 gives -19.9), and a lower
    // limit above it as target - 0.1 (-20.1). Limits already in order are stored unchanged.
    const Case cases[] = {
        { "upper limit below the target", -20.0f, -21.0f, -24.0f, -19.9f, -24.0f },
        { "lower limit above the target", -20.0f, -18.0f, -19.0f, -18.0f, -20.1f },
        { "both in order", -16.0f, -15.0f, -17.0f, -15.0f, -17.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        saved.clear();
        showPreset ("User 2");
        window.targetSlider.setValue (c.target);
        window.upperLimitSlider.setValue (c.upper);
        window.lowerLimitSlider.setValue (c.lower);
        window.truePeakLimitSlider.setValue (0.0f);
        window.shortTermLimitSlider.setValue (-18.0f);
        ASSERT_TRUE (click (window.saveButton));

        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");
        const auto stored = store.GetMeterPreset ("User 2").preset;
        EXPECT_FLOAT_EQ (stored.TargetIntegratedLoudness, c.target);
        EXPECT_NEAR (stored.UpperIntegratedLoudnessToleranceLimit, c.storedUpper, 1e-4);
        EXPECT_NEAR (stored.LowerIntegratedLoudnessToleranceLimit, c.storedLower, 1e-4);
        EXPECT_EQ (stored.MaxTruePeak, inf) << "a true-peak limit at 0 is OFF";
        ASSERT_EQ (saved.size(), 1u);
        EXPECT_FLOAT_EQ (saved[0].preset.ShortTermLoudnessLimit, -18.0f) << "handed over, though not stored";
        // 300 is the window length the store held when showPreset set the slider.
        EXPECT_EQ (saved[0].rmsWindowMs, 300);
    }
    // Saving edits "User 2" in place and never adds a further user preset.
    EXPECT_FALSE (store.DoesPresetExist ("User 4"));
}

TEST_F (SettingsWindowTest, TheAlertsShowTheBoundsPutInWhateverTheyShowedBefore)
{
    WarningSettings narrow;
    narrow.MaxShortTermLoudness = -5.0f;
    narrow.MinShortTermLoudness = -10.0f;
    WarningSettings low;
    low.MaxShortTermLoudness = -40.0f;
    low.MinShortTermLoudness = -60.0f;
    low.MaxTruePeak = -2.0f;
    const auto preset = store.GetMeterPreset ("User").preset;
    // Showing narrow again after low proves the alert ranges are not stuck at the previous bounds.
    // narrow leaves MaxTruePeak infinite, so its slider shows 0.
    for (const auto& warnings : { narrow, low, narrow })
    {
        showPreset (preset, warnings);
        EXPECT_DOUBLE_EQ (window.shortTermAlert.slider->getMaxValue(), warnings.MaxShortTermLoudness);
        EXPECT_DOUBLE_EQ (window.shortTermAlert.slider->getMinValue(), warnings.MinShortTermLoudness);
        EXPECT_EQ (window.truePeakAlert.slider->getValue(), std::isinf (warnings.MaxTruePeak) ? 0.0 : -2.0);
        EXPECT_EQ (window.shortTermAlert.maxEditor->getText(), juce::String (warnings.MaxShortTermLoudness, 1));
        // Closing between presets makes each show start from a closed panel, as the editor does.
        window.close();
    }
}

TEST_F (SettingsWindowTest, CancelSavesNothingAndTheUnitRewritesTheCaptions)
{
    showPreset ("User");
    // ID 2 is LKFS. The synchronous notification updates the edited preset and the loudness
    // captions at once, while the true-peak caption keeps dbTP.
    window.fullScaleUnitBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (window.editedPreset.FullScaleLoudnessUnit, lkfs);
    EXPECT_TRUE (window.targetCaption.getText().endsWith ("(LKFS)"));
    EXPECT_TRUE (window.upperLimitCaption.getText().endsWith ("(LKFS)"));
    EXPECT_TRUE (window.shortTermLimitCaption.getText().endsWith ("(LKFS)"));
    EXPECT_EQ (window.truePeakLimitCaption.getText(), "True Peak Limit (dbTP)");

    const auto before = storedPresets();
    // A changed target followed by Cancel must neither reach the store nor call the save callback.
    window.targetSlider.setValue (-14.0f);
    ASSERT_TRUE (click (window.cancelButton));
    EXPECT_EQ (storedPresets(), before);
    EXPECT_TRUE (saved.empty());
    EXPECT_FALSE (window.isVisible());
}

TEST_F (SettingsWindowTest, ThePresetPutInIsShownAsItIsNotReloadedFromTheStore)
{
    // A session's preset: "User" with another target and category than the store holds.
    auto modified = store.GetMeterPreset ("User").preset;
    modified.TargetIntegratedLoudness = -16.0f;
    modified.Category = music;
    showPreset (modified, WarningSettings());
    deliverPendingMessages();

    EXPECT_FLOAT_EQ (window.editedPreset.TargetIntegratedLoudness, -16.0f);
    EXPECT_FLOAT_EQ (window.targetSlider.value, -16.0f);
    EXPECT_EQ (window.editedPreset.Category, music);
    // Category IDs are the enum value plus one.
    EXPECT_EQ (window.categoryBox.getSelectedId(), music + 1);

    // The user choosing a preset does load it.
    window.presetBox.setText ("User 3", juce::sendNotificationSync);
    EXPECT_EQ (window.presetName, "User 3");
    EXPECT_FLOAT_EQ (window.editedPreset.TargetIntegratedLoudness, -23.0f);
}

TEST_F (SettingsWindowTest, APresetTheStoreLacksIsReportedAndNothingIsSaved)
{
    // A name the store lacks makes Save report a problem, leave the file as it was and keep the
    // panel open.
    auto gone = store.GetMeterPreset ("User").preset;
    gone.Name = "Removed meanwhile";
    showPreset (gone, WarningSettings());
    const auto before = file.loadFileAsString();

    ASSERT_TRUE (click (window.saveButton));

    EXPECT_EQ (problems, juce::StringArray ("Custom preset doesn't exists!"));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (saved.empty());
    EXPECT_TRUE (window.isVisible()) << "the panel stays open";
}

TEST_F (SettingsWindowTest, AnotherStoreRemovingAPresetMeanwhileGivesANoticeNotACrash)
{
    showPreset ("User 2");
    LoudnessAnalyserPluginSettings otherInstance (file);
    otherInstance.WriteSettings (
        [] (juce::PropertySet& stored)
        {
            auto presets = juce::JSON::parse (stored.getValue ("Presets"));
            auto* entries = presets.getArray();
            // Walking backwards keeps indices valid as entries are removed. "User " with its space
            // removes "User 2" and "User 3" but keeps "User".
            for (int i = entries->size(); --i >= 0;)
                if ((*entries)[i].getProperty ("Name", {}).toString().startsWith ("User "))
                    entries->remove (i);
            stored.setValue ("Presets", juce::JSON::toString (presets, true));
        });
    // The panel reads the store's last reading and never waits for the file: the removal reaches it with the
    // store's next reading.
    store.refreshCache();

    // Choosing a removed preset reports it and keeps "User 2" both in the panel and in the box.
    window.presetBox.setText ("User 3", juce::sendNotificationSync);
    ASSERT_EQ (problems.size(), 1);
    EXPECT_EQ (problems[0], "No preset with name User 3 found");
    EXPECT_EQ (window.presetName, "User 2") << "the panel keeps what it showed";
    EXPECT_EQ (window.presetBox.getText(), "User 2");

    // Saving "User 2", now gone from the store, reports the problem and does not call the
    // callback.
    ASSERT_TRUE (click (window.saveButton));
    EXPECT_EQ (problems[1], "Custom preset doesn't exists!");
    EXPECT_TRUE (saved.empty());
}

TEST_F (SettingsWindowTest, TheThirdRowMakesRoomForTheLayoutChoiceWithMoreThanTwoInputs)
{
    showPreset ("User", 2);
    const int x = window.presetLabel.getX();
    // With two inputs the third row starts 75 right of the preset label, and the RMS slider sits
    // at +375.
    EXPECT_EQ (window.truePeakLimitSlider.getX(), x + 75);
    EXPECT_EQ (window.rmsWindowSlider.getX(), x + 375);
    EXPECT_FALSE (window.channelConfigurationBox.isVisible());
    window.close();

    showPreset ("User", 6);
    // The panel is laid out again with the layout choice shown, moving the true-peak slider to the
    // label's x and the box to +450.
    window.resized();
    EXPECT_EQ (window.truePeakLimitSlider.getX(), x);
    EXPECT_TRUE (window.channelConfigurationBox.isVisible());
    EXPECT_EQ (window.channelConfigurationBox.getX(), x + 450);
    // The chosen index maps through channelConfigurationStrings to its type, so the strings must
    // be kept in the same order as the box's items.
    window.channelConfigurationBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (window.channelConfigurationType, ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (
                                                    window.channelConfigurationStrings[1].toStdString()));
}
} // namespace
} // namespace settings_window_test
