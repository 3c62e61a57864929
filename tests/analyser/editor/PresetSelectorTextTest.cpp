/*
 * Tests how a preset and its warnings are shown in the preset selector against a store kept in a
 * scratch settings file. Store copies the factory preset "EBU R-128 v.3" into a saved user preset
 * "Mine" with a -16 target. Each case edits a fresh copy and expects the plain name when it
 * matches the store's entry, or the name prefixed with "*" when it differs or the store no longer
 * holds it. The last test checks that selectablePresetNames leaves out every dialogue-gated
 * preset.
 */
#include "editor/PresetSelectorText.h"

#include "../session/FileTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace preset_selector_text_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
struct Store
{
    Store()
    {
        auto mine = factory ("EBU R-128 v.3");
        mine.Name = "Mine";
        mine.IsFactoryPreset = false;
        mine.Category = user;
        mine.TargetIntegratedLoudness = -16.0f;
        // The user preset is written to the scratch file, so a second settings object on the same
        // file can read or remove it.
        settings.SaveNewPreset (mine, WarningSettings());
    }

    // This returns a copy, so a case can edit the preset without touching the store's factory
    // table.
    MeterPreset factory (const std::string& name) const { return settings.factoryPresets.at (name); }

    ScratchFolder scratch;
    juce::File file = scratch.folder.getChildFile ("settings.xml");
    // The table is built with false; the last test builds one with true to reach the
    // dialogue-gated factory presets.
    LoudnessAnalyserPluginSettings settings{ file, MeterPreset::GetFactoryPresets (false) };
};
} // namespace

TEST (PresetSelectorText, MarksWhatDiffersFromTheStoreAndWhatTheStoreLacks)
{
    Store store;
    // The stored warnings carry a -3 true-peak maximum, so "as stored" compares against a
    // non-default warning set. Every case starts from a copy of it.
    WarningSettings storedWarnings;
    storedWarnings.MaxTruePeak = -3.0f;
    store.settings.UpdateWarningSetting ("EBU R-128 v.3", storedWarnings);

    struct Case
    {
        const char* label;
        std::function<void (MeterPreset&, WarningSettings&)> change;
        const char* expected;
    };
    // Only "as stored" and the NaN case expect no "*": a NaN bound compares as equal rather than
    // as different.
    const Case cases[] = {
        { "as stored", [] (MeterPreset&, WarningSettings&) {}, "EBU R-128 v.3" },
        { "another target", [] (MeterPreset& p, WarningSettings&) { p.TargetIntegratedLoudness = -20.0f; },
          "*EBU R-128 v.3" },
        { "another unit", [] (MeterPreset& p, WarningSettings&) { p.FullScaleLoudnessUnit = lkfs; }, "*EBU R-128 v.3" },
        { "a short-term limit the stored preset lacks",
          [] (MeterPreset& p, WarningSettings&) { p.ShortTermLoudnessLimit = -17.5f; }, "*EBU R-128 v.3" },
        { "another warning bound", [] (MeterPreset&, WarningSettings& w) { w.MaxTruePeak = -2.0f; }, "*EBU R-128 v.3" },
        { "a bound that is not a number counts as equal",
          [] (MeterPreset&, WarningSettings& w) { w.MaxRMS = std::numeric_limits<float>::quiet_NaN(); },
          "EBU R-128 v.3" },
        { "a name the store does not hold", [] (MeterPreset& p, WarningSettings&) { p.Name = "TIDAL / Spotify"; },
          "*TIDAL / Spotify" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto preset = store.factory ("EBU R-128 v.3");
        auto warnings = storedWarnings;
        // The change edits local copies only, so the store keeps what it held for every case.
        c.change (preset, warnings);
        EXPECT_EQ (presetSelectorText (store.settings, preset, warnings).text, c.expected);
    }
}

TEST (PresetSelectorText, AUserPresetRemovedByAnotherProgramIsMarkedNotThrown)
{
    Store store;
    auto mine = store.settings.GetMeterPreset ("Mine");
    EXPECT_EQ (presetSelectorText (store.settings, mine.preset, mine.warnings).text, "Mine");

    // A second settings object on the same file stands for another program. Writing "[]" empties
    // the stored preset list behind the first store's back.
    LoudnessAnalyserPluginSettings otherProgram (store.file);
    otherProgram.WriteSettings ([] (juce::PropertySet& stored) { stored.setValue ("Presets", "[]"); });
    // The text comes from the store's last reading and never waits for the file: the removal shows with the
    // store's next reading.
    EXPECT_EQ (presetSelectorText (store.settings, mine.preset, mine.warnings).text, "Mine");
    // The store reads the file again, so the removal of "Mine" becomes visible.
    store.settings.refreshCache();

    PresetSelectorText shown;
    EXPECT_NO_THROW (shown = presetSelectorText (store.settings, mine.preset, mine.warnings));
    EXPECT_EQ (shown.text, "*Mine");
    // The tooltip lists the shown preset's own values (its -16 target), not the store's, since the
    // store no longer has the preset.
    EXPECT_EQ (shown.tooltip, "Integrated Loudness Target -16.0\nTrue Peak Limit -1.0");
}

TEST (PresetSelectorText, TheSelectorsListNoDialogueGatedPreset)
{
    // Over the normaliser's table, which has dialogue-gated factory presets.
    Store store;
    // A second settings object over the same file, but with the table that holds dialogue-gated
    // factory presets.
    LoudnessAnalyserPluginSettings withGated (store.file, MeterPreset::GetFactoryPresets (true));
    ASSERT_TRUE (withGated.DoesPresetExist ("ATSC A/85:2013 Dialogue Gated"));

    const auto names = selectablePresetNames (withGated);
    EXPECT_TRUE (names.contains ("Mine"));
    EXPECT_TRUE (names.contains ("ATSC A/85:2013"));
    EXPECT_FALSE (names.contains ("ATSC A/85:2013 Dialogue Gated"));
    // Every listed name must resolve to a preset without dialogue gating, not only the one named
    // above.
    for (const auto& name : names)
        EXPECT_FALSE (withGated.GetMeterPreset (name).preset.UseDialogueGating) << name;
}
} // namespace preset_selector_text_test
