/*
 * Exercises the plugin's settings store against a real file in a fixture folder. Each test opens
 * one or more LoudnessAnalyserPluginSettings on settingsFile, saves or reads presets, warning
 * bounds, the last preset name and the RMS window length, then checks both the store's answers and
 * the raw values kept under keys such as "Presets", "Warnings" and "CurrentPreset". Raw text is
 * planted with storeRaw and read back with storedValue, so tests can feed damaged or oddly shaped
 * JSON and check that the store lists what it can, reports the rest and keeps damaged text aside.
 * Several tests open a second store on the same file to check that one store's changes reach the
 * other.
 */
#include "settings/LoudnessAnalyserPluginSettings.h"
#include "SettingsStoreFixture.h"
#include "presets/PresetJson.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace loudness_analyser_plugin_settings_test
{

using namespace kolu;

namespace
{
using kolu::test::errorOf;
// Compared against values read back, to check that a limit stored as 1e8 returns as an open bound,
// since JSON itself has no infinity.
constexpr float inf = std::numeric_limits<float>::infinity();

// Collects the property names of a parsed JSON object in the order its dynamic object holds them,
// which is how the key-order test sees the order written. Callers pass only parsed objects, since
// the dynamic object is used without a check.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    return keys;
}

// Six finite bounds that differ from a default WarningSettings, so an equality check can tell a
// saved-and-read value from one that fell back to the defaults.
WarningSettings someBounds()
{
    WarningSettings warnings;
    warnings.MinLRA = 4.0f;
    warnings.MaxLRA = 15.0f;
    warnings.MaxRMS = -10.0f;
    warnings.MinMomentaryLoudness = -40.0f;
    warnings.MaxShortTermLoudness = -18.0f;
    warnings.MaxTruePeak = -1.0f;
    return warnings;
}

// One stored preset object with the ten keys a saved preset is expected to carry; the two %s
// markers are filled in order, first with the name inside its quotes and then with the lower
// integrated tolerance limit as a bare number.
const char* const presetObjectText = R"({"Name": "%s", "Category": 4, "FilterType": 0, "FullScaleLoudnessUnit": 0,
    "LoudnessUnit": 0, "IntegratedGatingType": 1, "LowerIntegratedLoudnessToleranceLimit": %s,
    "UpperIntegratedLoudnessToleranceLimit": -22.0, "TargetIntegratedLoudness": -23.0, "MaxTruePeak": -1.0})";

// The name is inserted as is, with no JSON escaping, so tests pass only plain names here; the
// results are joined by hand into raw Presets arrays.
juce::String presetObject (const juce::String& name, const juce::String& lowerLimit = "-24.0")
{
    return juce::String (presetObjectText)
        .replaceFirstOccurrenceOf ("%s", name)
        .replaceFirstOccurrenceOf ("%s", lowerLimit);
}
} // namespace

using SettingsStore = SettingsStoreFixture;

// Opening a store on a file that does not exist gives the 24 factory presets, EBU R-128 v.3 as
// last preset and a 300 ms window; failing lookups throw with the messages shown, and none of
// these reads or the failed update creates the file.
TEST_F (SettingsStore, AFreshFileGivesTheDefaultsAndIsNotCreatedByReading)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    const auto ebu = store.GetMeterPreset ("EBU R-128 v.3");
    EXPECT_EQ (ebu.preset, MeterPreset::GetFactoryPresets().at ("EBU R-128 v.3"));
    EXPECT_TRUE (ebu.preset.IsFactoryPreset);
    EXPECT_EQ (ebu.warnings, WarningSettings{});
    EXPECT_EQ (store.GetLastPresetName(), "EBU R-128 v.3");
    EXPECT_EQ (store.GetRMSWindowLength(), 300);
    EXPECT_TRUE (store.DoesPresetExist ("Spotify"));
    // Preset names are matched with letter case: "spotify" is not the factory "Spotify".
    EXPECT_FALSE (store.DoesPresetExist ("spotify"));
    EXPECT_EQ (store.GetAllPresets().size(), 24u);
    EXPECT_EQ (store.factoryPresets.size(), 24u);
    // The number written in place of an infinite limit, the same 1e8 the round-trip test finds in
    // the stored JSON.
    EXPECT_EQ (store.infinityReplacement, 1.0e8f);

    // errorOf runs the lambda and returns the message of what it throws, or "no error" when it
    // returns normally.
    EXPECT_EQ (errorOf ([&] { store.GetMeterPreset ("Nope"); }), "No preset with name Nope found");
    EXPECT_EQ (errorOf ([&] { store.UpdateWarningSetting ("Nope", someBounds()); }), "Preset doesn't exists!");
    EXPECT_FALSE (settingsFile.exists());
}

// The default file lies under XDG_CONFIG_HOME when that holds an absolute path, and under
// ~/.config when it is unset or relative; the variable is set per case and restored before the
// store below is made.
TEST_F (SettingsStore, DefaultFileFollowsXdgConfigHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folderPath = folder.getFullPathName().toStdString();
    struct Case
    {
        const char* label;
        const char* value; // nullptr: unset
        juce::File folder;
    };
    // folderPath is a named std::string, so the pointer from its c_str() stays valid for the whole
    // loop.
    const Case cases[]{
        { "set", folderPath.c_str(), folder },
        { "unset", nullptr, home.getChildFile (".config") },
        { "relative is ignored", "relative/config", home.getChildFile (".config") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.value != nullptr)
            setenv ("XDG_CONFIG_HOME", c.value, 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        EXPECT_EQ (LoudnessAnalyserPluginSettings::getDefaultSettingsFile(),
                   c.folder.getChildFile ("KoluLoudnessSuiteSurround/KoluLoudnessSuiteSurround.settings"));
    }
    // Restored before the default-constructed store, which must write into the private folder the
    // test main chose rather than into a case's folder.
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);

    // The test main points the variable at a private folder: the default store lands there.
    LoudnessAnalyserPluginSettings store;
    // Only a save creates the file, so its existence shows where the default store put it.
    store.SaveAsLastPreset ("Spotify");
    EXPECT_TRUE (juce::File (saved)
                     .getChildFile ("KoluLoudnessSuiteSurround/KoluLoudnessSuiteSurround.settings")
                     .existsAsFile());
}

// The first store is a temporary, so the store below sees only what reached the file.
TEST_F (SettingsStore, FactoryWarningBoundsAreSavedAndReadBack)
{
    LoudnessAnalyserPluginSettings (settingsFile).UpdateWarningSetting ("EBU R-128 v.3", someBounds());

    LoudnessAnalyserPluginSettings store (settingsFile);
    const auto ebu = store.GetMeterPreset ("EBU R-128 v.3");
    EXPECT_EQ (ebu.preset, MeterPreset::GetFactoryPresets().at ("EBU R-128 v.3"));
    EXPECT_EQ (ebu.warnings, someBounds());

    auto changed = someBounds();
    changed.MaxTruePeak = -2.0f;
    store.UpdateWarningSetting ("EBU R-128 v.3", changed);
    EXPECT_EQ (LoudnessAnalyserPluginSettings (settingsFile).GetMeterPreset ("EBU R-128 v.3").warnings, changed);
    // Updating a preset's bounds a second time replaces its Warnings element instead of appending
    // another.
    EXPECT_EQ (juce::JSON::parse (storedValue ("Warnings")).size(), 1) << "replaced in place, not added";
    // storedValue gives "<absent>" for a key that was never written.
    EXPECT_EQ (storedValue ("Presets"), "<absent>") << "a factory preset is never written to Presets";
}

// An infinite MaxTruePeak is written as 1e8 and read back as infinity, and a bound typed as 1e8
// also returns as infinity. Fields with no stored key return at their defaults, and MaxLRA and
// MinLRA, never set, come back as +inf and -inf.
TEST_F (SettingsStore, UserPresetWithInfiniteLimitsRoundTripsThroughOneHundredMillion)
{
    auto preset = userPreset ("Unlimited");
    preset.MaxTruePeak = inf;
    preset.ShortTermLoudnessLimit = -13.0f; // has no key: comes back unlimited
    preset.UseDialogueGating = true;        // likewise not stored
    WarningSettings warnings;
    warnings.MaxMomentaryLoudness = 1.0e8f; // typed as 1e8: comes back as no bound
    warnings.MinRMS = -30.0f;
    LoudnessAnalyserPluginSettings (settingsFile).SaveNewPreset (preset, warnings);

    const auto stored = juce::JSON::parse (storedValue ("Presets"))[0];
    EXPECT_EQ (static_cast<double> (stored["MaxTruePeak"]), 1.0e8);
    EXPECT_EQ (static_cast<double> (juce::JSON::parse (storedValue ("Warnings"))[0]["MaxMomentaryLoudness"]), 1.0e8);

    const auto readBack = LoudnessAnalyserPluginSettings (settingsFile).GetMeterPreset ("Unlimited");
    auto expected = preset;
    expected.ShortTermLoudnessLimit = inf;
    expected.UseDialogueGating = false;
    EXPECT_EQ (readBack.preset, expected);
    EXPECT_EQ (readBack.warnings.MaxMomentaryLoudness, inf);
    EXPECT_EQ (readBack.warnings.MinRMS, -30.0f);
    EXPECT_EQ (readBack.warnings.MaxLRA, inf);
    EXPECT_EQ (readBack.warnings.MinLRA, -inf);
}

// Names with markup, quotes, an ampersand, non-ASCII letters, JSON brackets and edge spaces must
// come back unchanged through the JSON held inside the XML property file, also as the last preset
// name.
TEST_F (SettingsStore, NamesThatNeedEscapingSurviveTheFile)
{
    const std::vector<std::string> names{ "<b>Loud & \"clear\"</b>", "Lautheit Ä – ø", "[{}]", "  spaced  " };
    {
        LoudnessAnalyserPluginSettings store (settingsFile);
        for (const auto& name : names)
            store.SaveNewPreset (userPreset (name), someBounds());
        store.SaveAsLastPreset (juce::String::fromUTF8 (names[0].c_str()));
    }
    LoudnessAnalyserPluginSettings store (settingsFile);
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto readBack = store.GetMeterPreset (juce::String::fromUTF8 (name.c_str()));
        EXPECT_EQ (readBack.preset, userPreset (name));
        EXPECT_EQ (readBack.warnings, someBounds());
    }
    EXPECT_EQ (store.GetLastPresetName(), juce::String::fromUTF8 (names[0].c_str()));
}

// A name equal to an existing factory or user preset is refused with its own message and leaves
// the file byte for byte unchanged; a name differing only in letter case is a separate preset and
// is saved.
TEST_F (SettingsStore, DuplicateNamesAreRefusedAndNothingIsWritten)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    store.SaveNewPreset (userPreset ("Mine"), {});
    struct Case
    {
        const char* name;
        const char* error; // nullptr: saved
    };
    const Case cases[]{
        { "EBU R-128 v.3", "A factory preset with the same name already exists!" },
        { "Mine", "A user preset with the same name already exists!" },
        { "ebu r-128 V.3", nullptr }, // names differ in letter case: another preset
        { "MINE", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taken per case, so presets accepted in earlier cases do not disturb the comparison for a
        // refused one.
        const auto before = settingsFile.loadFileAsString();
        const auto error = errorOf ([&] { store.SaveNewPreset (userPreset (c.name), someBounds()); });
        if (c.error != nullptr)
        {
            EXPECT_EQ (error, c.error);
            EXPECT_EQ (settingsFile.loadFileAsString(), before);
        }
        else
        {
            EXPECT_EQ (error, "no error");
            EXPECT_EQ (store.GetMeterPreset (c.name).preset, userPreset (c.name));
        }
    }
    EXPECT_EQ (store.GetMeterPreset ("EBU R-128 v.3").preset.IsFactoryPreset, true);
}

// A Presets value holding one object instead of an array: the object is neither listed nor found,
// but the next save keeps it as the first element of a new array, after which it can be looked up.
TEST_F (SettingsStore, PresetsHoldingOneObjectInsteadOfAnArray)
{
    storeRaw ("Presets", presetObject ("Solo"));
    LoudnessAnalyserPluginSettings store (settingsFile);
    EXPECT_EQ (errorOf ([&] { store.GetMeterPreset ("Solo"); }), "No preset with name Solo found");
    EXPECT_FALSE (store.DoesPresetExist ("Solo"));

    store.SaveNewPreset (userPreset ("Second"), {});
    const auto presets = juce::JSON::parse (storedValue ("Presets"));
    ASSERT_TRUE (presets.isArray());
    ASSERT_EQ (presets.size(), 2);
    EXPECT_EQ (presets[0]["Name"], juce::var ("Solo"));
    EXPECT_EQ (presets[1]["Name"], juce::var ("Second"));
    // -24.0 is presetObject's default lower limit, showing that the kept element is the one
    // planted.
    EXPECT_EQ (store.GetMeterPreset ("Solo").preset.LowerIntegratedLoudnessToleranceLimit, -24.0f);
}

// A saved preset keeps the key order of the template above, warning keys follow Name in
// alphabetical order, and the Presets value is written in multi-line form.
TEST_F (SettingsStore, StoredJsonKeepsItsKeyOrder)
{
    LoudnessAnalyserPluginSettings (settingsFile).SaveNewPreset (userPreset ("Ordered"), someBounds());
    const auto preset = juce::JSON::parse (storedValue ("Presets"))[0];
    EXPECT_EQ (keysOf (preset).joinIntoString (","),
               "Name,Category,FilterType,FullScaleLoudnessUnit,LoudnessUnit,IntegratedGatingType,"
               "LowerIntegratedLoudnessToleranceLimit,UpperIntegratedLoudnessToleranceLimit,"
               "TargetIntegratedLoudness,MaxTruePeak");
    const auto warnings = juce::JSON::parse (storedValue ("Warnings"))[0];
    EXPECT_EQ (keysOf (warnings).joinIntoString (","),
               "Name,MaxLRA,MaxMomentaryLoudness,MaxRMS,MaxShortTermLoudness,MaxTruePeak,MinLRA,"
               "MinMomentaryLoudness,MinRMS,MinShortTermLoudness");
    EXPECT_TRUE (storedValue ("Presets").containsChar ('\n')) << "the multi-line form";
}

// With two stored presets of one name, lookups take the first one, whose lower limit is -24. A
// Warnings entry with no matching preset is reused when a preset of that name is saved, leaving
// one element rather than two.
TEST_F (SettingsStore, FirstOfTwoSameNamedPresetsWinsAndOrphanWarningsAreReused)
{
    storeRaw ("Presets", "[" + presetObject ("Twin", "-24.0") + ", " + presetObject ("Twin", "-30.0") + "]");
    // Default bounds for a name that has no preset in the store.
    storeRaw ("Warnings", "[" + PresetJson::warningSettingsToJson ("Orphan", {}) + "]");
    LoudnessAnalyserPluginSettings store (settingsFile);
    EXPECT_EQ (store.GetMeterPreset ("Twin").preset.LowerIntegratedLoudnessToleranceLimit, -24.0f);

    store.SaveNewPreset (userPreset ("Orphan"), someBounds());
    EXPECT_EQ (juce::JSON::parse (storedValue ("Warnings")).size(), 1);
    EXPECT_EQ (store.GetMeterPreset ("Orphan").warnings, someBounds());
}

// Only a positive multiple of 100 is accepted, after trimming surrounding spaces; zero, negatives,
// other numbers, text with units, empty text, exponent notation and a number beyond int range all
// give 300.
TEST_F (SettingsStore, RmsWindowLengthIsThreeHundredUnlessAPositiveMultipleOfOneHundred)
{
    struct Case
    {
        const char* stored; // nullptr: absent
        int expected;
    };
    // The cases share one file and run in order, so the absent case must come first, before any
    // storeRaw writes the key.
    const Case cases[]{
        { nullptr, 300 }, { "400", 400 }, { "10000", 10000 },     { " 500 ", 500 }, { "0", 300 },
        { "-100", 300 },  { "250", 300 }, { "50", 300 },          { "abc", 300 },   { "300ms", 300 },
        { "", 300 },      { "1e3", 300 }, { "99999999999", 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "absent");
        if (c.stored != nullptr)
            storeRaw ("RmsWindowLength", c.stored);
        EXPECT_EQ (LoudnessAnalyserPluginSettings (settingsFile).GetRMSWindowLength(), c.expected);
    }
}

// getCachedSettings hands out snapshots: each write makes a new one while earlier pointers keep
// their values, and a change made by another store shows up only after this store's next
// operation.
TEST_F (SettingsStore, TheCachedCopyFollowsEveryOperationOfTheStore)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    const auto fresh = store.getCachedSettings();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->lastPresetName, "EBU R-128 v.3");
    EXPECT_EQ (fresh->rmsWindowLengthMs, 300);

    store.SaveAsLastPreset ("Youtube");
    // WriteSettings lets a callback change the property set directly; the cached values map then
    // holds the same entries as the file.
    store.WriteSettings ([] (juce::PropertySet& settings) { settings.setValue ("RmsWindowLength", 400); });
    const auto written = store.getCachedSettings();
    EXPECT_EQ (written->lastPresetName, "Youtube");
    EXPECT_EQ (written->rmsWindowLengthMs, 400);
    EXPECT_EQ (written->values["CurrentPreset"], "Youtube");
    EXPECT_EQ (fresh->lastPresetName, "EBU R-128 v.3") << "a copy handed out never changes under its reader";

    // Another store's change reaches this copy with this store's next operation.
    LoudnessAnalyserPluginSettings other (settingsFile);
    other.SaveAsLastPreset ("Netflix Original");
    EXPECT_EQ (store.getCachedSettings()->lastPresetName, "Youtube");
    // Any operation of this store rereads the file, here a plain read whose result is unused.
    store.GetRMSWindowLength();
    EXPECT_EQ (store.getCachedSettings()->lastPresetName, "Netflix Original");
}

// The lookups a window makes without waiting give what the store's operations gave at its last reading.
TEST_F (SettingsStore, TheCachedLookupsAnswerAsTheOperationsDidAtTheLastReading)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    WarningSettings bounds;
    bounds.MaxRMS = -5.0f;
    store.SaveNewPreset (userPreset ("Mine"), bounds);

    // The cached list must hold the same presets in the same order as a fresh read, compared here
    // by name.
    const auto cached = store.getCachedPresets();
    const auto read = store.GetAllPresets();
    ASSERT_EQ (cached.size(), read.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ (cached[i].preset.Name, read[i].preset.Name);
    const auto mine = store.findCachedPreset ("Mine");
    ASSERT_TRUE (mine.has_value());
    EXPECT_FALSE (mine->preset.IsFactoryPreset);
    EXPECT_EQ (mine->warnings.MaxRMS, -5.0f);
    EXPECT_TRUE (store.findCachedPreset ("Youtube").has_value());
    EXPECT_FALSE (store.findCachedPreset ("mine").has_value()) << "names are compared exactly";

    // Another store's preset appears with this store's next operation; an unreadable entry is reported, not hidden.
    LoudnessAnalyserPluginSettings other (settingsFile);
    other.SaveNewPreset (userPreset ("Theirs"), {});
    // Replaces Warnings with an element lacking Name, so the refreshed cache must carry a problem
    // report.
    other.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("Warnings", "[{\"MaxRMS\": 1}]"); });
    EXPECT_FALSE (store.findCachedPreset ("Theirs").has_value());
    // Rereads the file without any other operation.
    store.refreshCache();
    EXPECT_TRUE (store.findCachedPreset ("Theirs").has_value());
    juce::StringArray problems, readProblems;
    store.getCachedPresets (&problems);
    store.GetAllPresets (&readProblems);
    EXPECT_FALSE (problems.isEmpty());
    // The cached lookup and a fresh read must report the same problems for the same file.
    EXPECT_EQ (problems, readProblems);
}

TEST_F (SettingsStore, LastPresetFallsBackWhenItCanNoLongerBeLoaded)
{
    // "Broken" has a string Category, so it cannot be read as a preset.
    storeRaw ("Presets", "[" + presetObject ("Kept") + R"(, {"Name": "Broken", "Category": "x"}])");
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    const Case cases[]{
        { "Spotify", "Spotify" },      { "Kept", "Kept" },      { "Removed", "EBU R-128 v.3" },
        { "Broken", "EBU R-128 v.3" }, { "", "EBU R-128 v.3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        LoudnessAnalyserPluginSettings store (settingsFile);
        store.SaveAsLastPreset (c.stored);
        EXPECT_EQ (storedValue ("CurrentPreset"), c.stored);
        EXPECT_EQ (store.GetLastPresetName(), c.expected);
    }
}

// Presets and Warnings mixing readable and damaged elements: a listing skips what it cannot read
// and reports it, while a lookup of a damaged entry throws a message naming it and the bad field.
TEST_F (SettingsStore, MalformedElementsAreSkippedWhenListingAndFailOnlyTheirOwnLookup)
{
    storeRaw ("Presets", "[" + presetObject ("First") +
                             R"(, {"Category": 1}, 5, {"Name": "Typed", "MaxTruePeak": "loud"},)" +
                             presetObject ("Odd").replace ("\"Category\": 4", "\"Category\": 9") + ", " +
                             presetObject ("EBU R-128 v.3") + ", " + presetObject ("First", "-40.0") + "]");
    storeRaw ("Warnings", R"([{"Name": "First", "MaxRMS": "high"}, {"MaxRMS": 1}, {"Name": "Odd", "MaxRMS": -6}])");

    LoudnessAnalyserPluginSettings store (settingsFile);
    juce::StringArray problems;
    const auto all = store.GetAllPresets (&problems);
    // The 24 factory presets plus First and Odd; the later "EBU R-128 v.3" and second "First" do
    // not replace the earlier presets of those names.
    ASSERT_EQ (all.size(), 26u);
    EXPECT_EQ (all[24].preset.Name, "First");
    EXPECT_EQ (all[24].preset.LowerIntegratedLoudnessToleranceLimit, -24.0f);
    // First's own warnings entry has a string MaxRMS, so the listing gives it default bounds, yet
    // looking it up by name throws.
    EXPECT_EQ (all[24].warnings, WarningSettings{}) << "its damaged warnings are left out";
    EXPECT_EQ (all[25].preset.Name, "Odd");
    EXPECT_EQ (all[25].preset.Category, 9) << "kept as read";
    EXPECT_EQ (all[25].warnings.MaxRMS, -6.0f);
    EXPECT_EQ (problems.size(), 5) << problems.joinIntoString ("\n").toStdString();

    EXPECT_EQ (
        errorOf ([&] { store.GetMeterPreset ("Typed"); }),
        "The stored preset \"Typed\" cannot be read: Preset JSON: \"MaxTruePeak\" must be a number, not \"loud\"");
    EXPECT_EQ (errorOf ([&] { store.GetMeterPreset ("First"); }),
               "The warning settings stored for \"First\" cannot be read: Warning settings JSON: \"MaxRMS\" must be a "
               "number, not \"high\"");
    // Category 9 is read without complaint; only Validate rejects it.
    EXPECT_EQ (errorOf ([&] { store.GetMeterPreset ("Odd").preset.Validate(); }), "Invalid Category parameter");
    EXPECT_TRUE (store.GetMeterPreset ("EBU R-128 v.3").preset.IsFactoryPreset);

    // Saving another preset keeps every element, readable or not, as it was.
    const auto before = juce::JSON::parse (storedValue ("Presets"));
    store.SaveNewPreset (userPreset ("New"), {});
    const auto after = juce::JSON::parse (storedValue ("Presets"));
    ASSERT_EQ (after.size(), before.size() + 1);
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ (juce::JSON::toString (after[i]), juce::JSON::toString (before[i])) << i;
}

// Both stores read the file before either writes, so each write must start from the file's current
// content rather than from the store's earlier reading, or one store's save would drop the
// other's.
TEST_F (SettingsStore, TwoStoresOnOneFileKeepEachOthersPresets)
{
    LoudnessAnalyserPluginSettings normaliser (settingsFile), analyser (settingsFile);
    normaliser.GetAllPresets(); // both have read the file before either writes
    analyser.GetAllPresets();

    normaliser.SaveNewPreset (userPreset ("From normaliser"), someBounds());
    analyser.SaveNewPreset (userPreset ("From analyser"), {});
    normaliser.SaveAsLastPreset ("From analyser");
    analyser.UpdateWarningSetting ("Spotify", someBounds());
    normaliser.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("RmsWindowLength", 600); });

    for (auto* store : { &normaliser, &analyser })
    {
        EXPECT_EQ (store->GetMeterPreset ("From normaliser").warnings, someBounds());
        EXPECT_EQ (store->GetMeterPreset ("From analyser").preset, userPreset ("From analyser"));
        EXPECT_EQ (store->GetMeterPreset ("Spotify").warnings, someBounds());
        EXPECT_EQ (store->GetLastPresetName(), "From analyser");
        EXPECT_EQ (store->GetRMSWindowLength(), 600);
        // The 24 factory presets plus the two saved here.
        EXPECT_EQ (store->GetAllPresets().size(), 26u);
    }
}

// If the callback throws after changing a value, neither the file nor the store's own reading
// keeps the change.
TEST_F (SettingsStore, WriteSettingsThatThrowsSavesNothing)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    store.SaveAsLastPreset ("Spotify");
    const auto before = settingsFile.loadFileAsString();
    EXPECT_THROW (store.WriteSettings (
                      [] (juce::PropertySet& s)
                      {
                          s.setValue ("CurrentPreset", "TIDAL");
                          throw std::runtime_error ("changed my mind");
                      }),
                  std::runtime_error);
    EXPECT_EQ (settingsFile.loadFileAsString(), before);
    EXPECT_EQ (store.GetLastPresetName(), "Spotify");
    EXPECT_EQ (store.ReadSetting ("CurrentPreset"), "Spotify");
}

// For paths that cannot be written, each of the four writing operations throws a message holding
// the path, and afterwards the store answers as if none of them had happened.
TEST_F (SettingsStore, AFailedSaveThrowsAndNothingClaimsTheChange)
{
    const auto regularFile = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));
    const auto folderAsFile = folder.getChildFile ("a-folder.settings");
    ASSERT_TRUE (folderAsFile.createDirectory().wasOk());

    struct Case
    {
        const char* label;
        juce::File file;
    };
    // Both fail for root too, where permission bits would not stop the write.
    const Case cases[]{
        { "parent is a regular file", regularFile.getChildFile ("KoluLoudnessSuiteSurround.settings") },
        { "settings path is a folder", folderAsFile },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoudnessAnalyserPluginSettings store (c.file);
        const std::vector<std::pair<const char*, std::function<void()>>> writes{
            { "SaveNewPreset", [&] { store.SaveNewPreset (userPreset ("Lost"), someBounds()); } },
            { "UpdateWarningSetting", [&] { store.UpdateWarningSetting ("Spotify", someBounds()); } },
            { "SaveAsLastPreset", [&] { store.SaveAsLastPreset ("Spotify"); } },
            { "WriteSettings",
              [&] { store.WriteSettings ([] (juce::PropertySet& s) { s.setValue ("RmsWindowLength", 500); }); } },
        };
        for (const auto& [name, write] : writes)
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (errorOf (write), "The settings could not be saved to " + c.file.getFullPathName().toStdString());
        }
        EXPECT_FALSE (store.DoesPresetExist ("Lost"));
        EXPECT_EQ (store.GetMeterPreset ("Spotify").warnings, WarningSettings{});
        EXPECT_EQ (store.GetLastPresetName(), "EBU R-128 v.3");
        EXPECT_EQ (store.GetRMSWindowLength(), 300);
    }
}

// The permission-based failure, which root would not hit; the path-shape cases above cover root.
TEST_F (SettingsStore, AReadOnlyFolderMakesTheSaveFail)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root; the cases above fail for root too";

    LoudnessAnalyserPluginSettings store (settingsFile);
    store.SaveNewPreset (userPreset ("Before"), {});
    // Both the file and its folder are made read-only, and both are made writable again at the
    // end.
    ASSERT_TRUE (settingsFile.setReadOnly (true));
    ASSERT_TRUE (folder.setReadOnly (true));
    EXPECT_THROW (store.SaveNewPreset (userPreset ("Lost"), {}), std::runtime_error);
    EXPECT_FALSE (store.DoesPresetExist ("Lost"));
    EXPECT_TRUE (store.DoesPresetExist ("Before"));
    folder.setReadOnly (false);
    settingsFile.setReadOnly (false);
}

// Three kinds of file damage: each is copied aside once with its exact bytes, a fresh PROPERTIES
// file replaces it, and the store starts from the factory presets.
TEST_F (SettingsStore, ADamagedFileIsKeptAsideAndTheStoreStartsWithTheFactoryPresets)
{
    struct Case
    {
        const char* label;
        juce::MemoryBlock content;
    };
    const juce::String valid = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="CurrentPreset" val="Mine"/>
  <VALUE name="Presets" val="[{&quot;Name&quot;: &quot;Mine&quot;}]"/>
</PROPERTIES>
)";
    const auto otherRoot = valid.replace ("PROPERTIES", "SETTINGS");
    const unsigned char garbage[]{ 0x00, 0xff, 0x13, 0x37, 0x80, 0x81, 0xfe, 0x01, 0x7f, 0x00, 0x42 };
    // The first 120 bytes of the valid text end inside the Presets line, leaving the XML
    // unfinished.
    const std::vector<Case> cases{
        { "truncated XML", juce::MemoryBlock (valid.toRawUTF8(), 120) },
        { "binary garbage", juce::MemoryBlock (garbage, sizeof (garbage)) },
        { "another root element", juce::MemoryBlock (otherRoot.toRawUTF8(), otherRoot.getNumBytesAsUTF8()) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case starts from an empty folder, so damagedCopies sees only this case's copy.
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (settingsFile.replaceWithData (c.content.getData(), c.content.getSize()));

        LoudnessAnalyserPluginSettings store (settingsFile);
        EXPECT_EQ (store.GetAllPresets().size(), 24u);
        EXPECT_EQ (store.GetLastPresetName(), "EBU R-128 v.3");

        auto copies = damagedCopies();
        ASSERT_EQ (copies.size(), 1);
        juce::MemoryBlock kept;
        copies[0].loadFileAsData (kept);
        EXPECT_EQ (kept, c.content);
        EXPECT_NE (juce::parseXMLIfTagMatches (settingsFile, "PROPERTIES"), nullptr) << "a fresh file replaced it";

        store.SaveNewPreset (userPreset ("After"), {});
        // Another store opening the now valid file must not make a second copy.
        LoudnessAnalyserPluginSettings (settingsFile).GetAllPresets();
        EXPECT_EQ (damagedCopies().size(), 1) << "no second copy of the same damage";
        EXPECT_TRUE (store.DoesPresetExist ("After"));
    }
}

// Two different damages seen by one store give two separate copies, and the later one does not
// overwrite the first.
TEST_F (SettingsStore, LaterDamageGetsItsOwnCopyWithoutOverwritingTheFirst)
{
    LoudnessAnalyserPluginSettings store (settingsFile);
    settingsFile.replaceWithText ("<PROPERTIES><VALUE name=");
    store.GetAllPresets();
    settingsFile.replaceWithText ("not xml at all");
    store.GetAllPresets();

    auto copies = damagedCopies();
    ASSERT_EQ (copies.size(), 2);
    juce::StringArray contents;
    for (const auto& copy : copies)
        contents.add (copy.loadFileAsString());
    // Sorted so the check does not depend on the copies' file names or listing order.
    contents.sort (false);
    EXPECT_EQ (contents.joinIntoString ("|"), "<PROPERTIES><VALUE name=|not xml at all");
}

// A damaged Presets value is reported on reading but copied aside only when a save is about to
// replace it; the save then starts a fresh array holding just the new preset.
TEST_F (SettingsStore, DamagedPresetTextIsKeptAsideBeforeItIsReplaced)
{
    const auto damaged = "[" + presetObject ("Lost in the damage") + ", {\"Name\": ";
    storeRaw ("Presets", damaged);

    LoudnessAnalyserPluginSettings store (settingsFile);
    juce::StringArray problems;
    EXPECT_EQ (store.GetAllPresets (&problems).size(), 24u);
    EXPECT_EQ (problems.size(), 1);
    EXPECT_TRUE (damagedCopies().isEmpty()) << "reading copies nothing";

    store.SaveNewPreset (userPreset ("New"), {});
    EXPECT_EQ (juce::JSON::parse (storedValue ("Presets")).size(), 1);
    const auto copies = damagedCopies();
    ASSERT_EQ (copies.size(), 1);
    EXPECT_TRUE (copies[0].loadFileAsString().contains ("Lost in the damage"));
}

} // namespace loudness_analyser_plugin_settings_test
