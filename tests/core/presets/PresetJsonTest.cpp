/*
 * Checks the JSON form of presets and warning settings. The writers put keys in a fixed order and
 * store infinities as plus or minus 1e8. They leave out IsFactoryPreset, ShortTermLoudnessLimit
 * and UseDialogueGating, so a preset read back equals the original only after asStored resets
 * those three. The text readers refuse missing keys, wrong types, fractions and out-of-range enum
 * values, with a message naming the key and the offending value. readPreset in tolerant mode
 * instead fills missing keys with defaults and keeps out-of-range values, but still refuses wrong
 * types and a missing name. presetWith derives each damaged input from one valid text by changing
 * a single key.
 */
#include "presets/PresetJson.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace preset_json_test
{

using namespace kolu;

namespace
{
using kolu::test::errorOf;
// JSON has no infinity, so the tests compare with plus or minus 1e8 on the JSON side and with inf
// on the C++ side.
constexpr float inf = std::numeric_limits<float>::infinity();

// What a preset looks like after a trip through JSON: the three fields without a key take the
// values of a user preset.
MeterPreset asStored (MeterPreset preset)
{
    // These three fields have no key in the JSON, so reading gives user-preset values: not a
    // factory preset, an infinite short-term limit and no dialogue gating.
    preset.IsFactoryPreset = false;
    preset.ShortTermLoudnessLimit = inf;
    preset.UseDialogueGating = false;
    return preset;
}

juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    // Returns the keys in the object's own property order, which is what the ordering tests
    // compare. object must hold a dynamic object, because its pointer is dereferenced directly.
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    return keys;
}

// A complete preset that passes every check, named "Mine". Both unit keys are 2 (dbLeqM), so when
// one of them is removed the tolerant reader's copy of the other is visible.
const char* const validPreset = R"({"Name": "Mine", "Category": 4, "FilterType": 1, "FullScaleLoudnessUnit": 2,
    "LoudnessUnit": 2, "IntegratedGatingType": 3, "LowerIntegratedLoudnessToleranceLimit": -25.0,
    "UpperIntegratedLoudnessToleranceLimit": -21.0, "TargetIntegratedLoudness": -23.0, "MaxTruePeak": -1.5})";

// validPreset with one key's value replaced by the given JSON text, or the key removed when it is null.
juce::String presetWith (const char* key, const char* value)
{
    // A fresh copy is parsed on every call, so one damaged case never leaks into another.
    auto object = juce::JSON::parse (validPreset);
    // The replacement text is parsed inside "[...]" and taken back out of the array, so bare
    // scalars such as 5, true or null parse too. For example, "\"\"" becomes an empty string and
    // "{}" an empty object.
    if (value == nullptr)
        object.getDynamicObject()->removeProperty (key);
    else
        object.getDynamicObject()->setProperty (key, juce::JSON::parse (juce::String ("[") + value + "]")[0]);
    // The result goes back out as text, so presetFromJson receives it the same way it would
    // receive a file's contents.
    return juce::JSON::toString (object);
}

} // namespace

TEST (PresetJson, EveryFactoryPresetRoundTripsUnchanged)
{
    for (const auto& [name, preset] : MeterPreset::GetFactoryPresets())
    {
        SCOPED_TRACE (name);
        // Three paths must agree. Parsing the text gives the stored form, writing that preset
        // reproduces the text exactly, and the tolerant reader on the parsed object gives the same
        // preset.
        const auto text = PresetJson::presetToJson (preset);
        const auto readBack = PresetJson::presetFromJson (text);
        EXPECT_EQ (readBack, asStored (preset));
        EXPECT_EQ (PresetJson::presetToJson (readBack), text);
        EXPECT_EQ (PresetJson::readPreset (juce::JSON::parse (text), PresetJson::Strictness::tolerant), readBack);
    }
}

TEST (PresetJson, KeysAreWrittenInTheirFixedOrder)
{
    const auto preset = MeterPreset::GetFactoryPresets().at ("Spotify");
    // Preset keys start with Name and follow a fixed field order. Warning keys are Name followed
    // by the bounds in alphabetical order, with MaxRMS before MaxShortTermLoudness. Each object
    // has ten keys.
    EXPECT_EQ (keysOf (PresetJson::toVar (preset)).joinIntoString (","),
               "Name,Category,FilterType,FullScaleLoudnessUnit,LoudnessUnit,IntegratedGatingType,"
               "LowerIntegratedLoudnessToleranceLimit,UpperIntegratedLoudnessToleranceLimit,"
               "TargetIntegratedLoudness,MaxTruePeak");
    EXPECT_EQ (keysOf (PresetJson::toVar ("Spotify", WarningSettings{})).joinIntoString (","),
               "Name,MaxLRA,MaxMomentaryLoudness,MaxRMS,MaxShortTermLoudness,MaxTruePeak,MinLRA,"
               "MinMomentaryLoudness,MinRMS,MinShortTermLoudness");

    // The text itself keeps that order too.
    const auto text = PresetJson::presetToJson (preset);
    // The order is also checked in the serialised text, since order in the var alone would not
    // show that the text writer keeps it.
    EXPECT_LT (text.indexOf ("\"Name\""), text.indexOf ("\"Category\""));
    EXPECT_LT (text.indexOf ("\"IntegratedGatingType\""), text.indexOf ("\"LowerIntegratedLoudnessToleranceLimit\""));
    EXPECT_LT (text.indexOf ("\"TargetIntegratedLoudness\""), text.indexOf ("\"MaxTruePeak\""));
}

TEST (PresetJson, RewritingAnObjectKeepsEveryKeyInItsPlace)
{
    auto object = juce::JSON::parse (R"({"MaxTruePeak": 0.0, "Extra": true, "Name": "Old"})");
    auto preset = MeterPreset::GetFactoryPresets().at ("TIDAL");
    preset.Name = "New";
    // writePreset overwrites existing keys where they stand and appends the missing ones. The
    // unknown key "Extra" survives, and MaxTruePeak keeps its first position instead of moving to
    // the end.
    PresetJson::writePreset (*object.getDynamicObject(), preset);
    EXPECT_EQ (keysOf (object).joinIntoString (","),
               "MaxTruePeak,Extra,Name,Category,FilterType,FullScaleLoudnessUnit,LoudnessUnit,IntegratedGatingType,"
               "LowerIntegratedLoudnessToleranceLimit,UpperIntegratedLoudnessToleranceLimit,TargetIntegratedLoudness");
    // The strict reader accepts the object even though it has an extra key.
    EXPECT_EQ (PresetJson::readPreset (object, PresetJson::Strictness::strict), asStored (preset));
}

TEST (PresetJson, InfinitiesTravelAsPlusMinusOneHundredMillion)
{
    MeterPreset preset = MeterPreset::GetFactoryPresets().at ("EBU R-128 v.3");
    preset.MaxTruePeak = inf;
    preset.LowerIntegratedLoudnessToleranceLimit = -inf;
    const auto object = PresetJson::toVar (preset);
    // Positive and negative infinity are written as 1e8 and -1e8, both in preset fields and in
    // warning bounds.
    EXPECT_EQ (static_cast<double> (object["MaxTruePeak"]), 1.0e8);
    EXPECT_EQ (static_cast<double> (object["LowerIntegratedLoudnessToleranceLimit"]), -1.0e8);
    EXPECT_EQ (PresetJson::presetFromJson (PresetJson::presetToJson (preset)), asStored (preset));

    const auto emptyWarnings = PresetJson::toVar ("EBU R-128 v.3", WarningSettings{});
    EXPECT_EQ (static_cast<double> (emptyWarnings["MaxLRA"]), 1.0e8);
    EXPECT_EQ (static_cast<double> (emptyWarnings["MinRMS"]), -1.0e8);

    struct Case
    {
        double stored;
        float read;
    };
    // A value typed as 1e8 comes back as infinity; so does anything that narrows to it.
    const Case cases[]{ { 1.0e8, inf },    { -1.0e8, -inf }, { 100000001.0, inf }, { 99999000.0, 99999000.0f },
                        { -23.5, -23.5f }, { 0.0, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // 99999000.0 stays finite as a float, and ordinary values such as -23.5 and 0 pass through
        // unchanged.
        EXPECT_EQ (PresetJson::fromJsonNumber (c.stored), c.read);
    }
}

TEST (PresetJson, WarningSettingsRoundTrip)
{
    WarningSettings warnings;
    warnings.MinLRA = 3.0f;
    warnings.MaxLRA = 18.5f;
    warnings.MaxTruePeak = -0.1f;
    warnings.MinShortTermLoudness = -40.0f;
    // The warning text carries a preset name alongside the bounds; the name, the set bounds and
    // the bounds left at infinity must all survive the round trip.
    const auto text = PresetJson::warningSettingsToJson ("Spotify", warnings);
    const auto readBack = PresetJson::warningSettingsFromJson (text);
    EXPECT_EQ (readBack.name, "Spotify");
    EXPECT_EQ (readBack.warnings, warnings);
}

TEST (PresetJson, NotANumberIsRefusedAndTheObjectIsLeftAsItWas)
{
    auto preset = MeterPreset::GetFactoryPresets().at ("TIDAL");
    // NaN cannot be stored as a JSON number. writePreset must throw and leave the target object
    // exactly as it was, not half rewritten.
    preset.TargetIntegratedLoudness = std::nanf ("");
    auto object = juce::JSON::parse (R"({"Name": "Before"})");
    EXPECT_THROW (PresetJson::writePreset (*object.getDynamicObject(), preset), std::runtime_error);
    EXPECT_EQ (juce::JSON::toString (object, true), R"({"Name": "Before"})");
}

TEST (PresetJson, DamagedPresetTextIsRefusedWithWhatIsWrong)
{
    struct Case
    {
        const char* label;
        juce::String text;
        const char* error;
    };
    // Each message names the key and, for type errors, the offending value as JSON text, with null
    // shown as "nothing". A fraction such as 1.5 and a number beyond 32 bits both count as not
    // whole.
    const std::vector<Case> cases{
        { "empty text", "", "Preset JSON must hold one object" },
        { "cut short", juce::String (validPreset).dropLastCharacters (30), "Preset JSON is not valid JSON" },
        { "binary garbage", juce::String ("\x01\x02garbage"), "Preset JSON is not valid JSON" },
        { "an array", "[1, 2]", "Preset JSON must hold one object" },
        { "no name", presetWith ("Name", nullptr), "No preset name exists in json data" },
        { "name is a number", presetWith ("Name", "5"), "Preset JSON: \"Name\" must be text, not 5" },
        { "name is empty", presetWith ("Name", "\"\""), "Preset JSON: \"Name\" must not be empty" },
        { "category missing", presetWith ("Category", nullptr), "Preset JSON: \"Category\" is missing" },
        { "max true peak missing", presetWith ("MaxTruePeak", nullptr), "Preset JSON: \"MaxTruePeak\" is missing" },
        { "category as text", presetWith ("Category", "\"3\""),
          "Preset JSON: \"Category\" must be a number, not \"3\"" },
        { "filter as boolean", presetWith ("FilterType", "true"),
          "Preset JSON: \"FilterType\" must be a number, not true" },
        { "gating as fraction", presetWith ("IntegratedGatingType", "1.5"),
          "Preset JSON: \"IntegratedGatingType\" must be a whole number, not 1.5" },
        { "unit beyond 32 bits", presetWith ("LoudnessUnit", "12345678901"),
          "Preset JSON: \"LoudnessUnit\" must be a whole number, not 12345678901" },
        { "target as null", presetWith ("TargetIntegratedLoudness", "null"),
          "Preset JSON: \"TargetIntegratedLoudness\" must be a number, not nothing" },
        { "limit as object", presetWith ("UpperIntegratedLoudnessToleranceLimit", "{}"),
          "Preset JSON: \"UpperIntegratedLoudnessToleranceLimit\" must be a number, not {}" },
        { "category 6", presetWith ("Category", "6"), "Preset JSON: \"Category\" value 6 is outside 0 to 5" },
        { "category -1", presetWith ("Category", "-1"), "Preset JSON: \"Category\" value -1 is outside 0 to 5" },
        { "filter 2", presetWith ("FilterType", "2"), "Preset JSON: \"FilterType\" value 2 is outside 0 to 1" },
        { "full-scale unit 3", presetWith ("FullScaleLoudnessUnit", "3"),
          "Preset JSON: \"FullScaleLoudnessUnit\" value 3 is outside 0 to 2" },
        { "gating 4", presetWith ("IntegratedGatingType", "4"),
          "Preset JSON: \"IntegratedGatingType\" value 4 is outside 0 to 3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto error = errorOf ([&] { PresetJson::presetFromJson (c.text); });
        // rfind(prefix, 0) == 0 checks that the error starts with the expected text, so a message
        // may carry more after it.
        EXPECT_EQ (error.rfind (c.error, 0), 0u) << error;
    }
    // 4.0 is a whole number, so it is accepted as 4, the user category.
    EXPECT_EQ (PresetJson::presetFromJson (presetWith ("Category", "4.0")).Category, user);
}

TEST (PresetJson, DamagedWarningTextIsRefusedWithWhatIsWrong)
{
    struct Case
    {
        const char* label;
        juce::String text;
        const char* error;
    };
    // Built from empty warnings, so every bound is written as plus or minus 1e8. "1.0e8" first
    // appears at MaxLRA, the first upper bound in key order, and the "bound as text" case relies
    // on that.
    const auto valid = PresetJson::warningSettingsToJson ("EBU R-128 v.3", WarningSettings{});
    const std::vector<Case> cases{
        { "cut short", valid.dropLastCharacters (10), "Warning settings JSON is not valid JSON" },
        { "no name", valid.replace ("\"Name\"", "\"Title\""), "No preset name exists in json data" },
        { "bound missing", valid.replace ("\"MinRMS\"", "\"MinRms\""), "Warning settings JSON: \"MinRMS\" is missing" },
        { "bound as text", valid.replaceFirstOccurrenceOf ("1.0e8", "\"loud\""),
          "Warning settings JSON: \"MaxLRA\" must be a number, not \"loud\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto error = errorOf ([&] { PresetJson::warningSettingsFromJson (c.text); });
        // The damaged text is printed as well, because it is produced by replacements on generated
        // text.
        EXPECT_EQ (error.rfind (c.error, 0), 0u) << error << "\n" << c.text;
    }
}

TEST (PresetJson, TolerantReaderFillsMissingKeysAndKeepsOutOfRangeValues)
{
    struct Case
    {
        const char* label;
        juce::String text;
        // Each case sets either the int pointer or the float pointer and leaves the other null, so
        // one table covers both kinds of field.
        int MeterPreset::*intField;
        int expectedInt;
        float MeterPreset::*floatField;
        float expectedFloat;
    };
    // Missing enum keys default to user, kWeighting and relativeGate10, and missing numbers
    // default to -23, -22.5, -23.5 and -1. A missing unit key copies the other unit key, here
    // dbLeqM. Out-of-range values such as Category 9 or FilterType -3 are kept exactly as read.
    const std::vector<Case> cases{
        { "category kept out of range", presetWith ("Category", "9"), &MeterPreset::Category, 9, nullptr, 0 },
        { "filter kept out of range", presetWith ("FilterType", "-3"), &MeterPreset::FilterType, -3, nullptr, 0 },
        { "category defaults to user", presetWith ("Category", nullptr), &MeterPreset::Category, user, nullptr, 0 },
        { "filter defaults to BS1770", presetWith ("FilterType", nullptr), &MeterPreset::FilterType, kWeighting,
          nullptr, 0 },
        { "gating defaults to relative gate 10", presetWith ("IntegratedGatingType", nullptr),
          &MeterPreset::IntegratedGatingType, relativeGate10, nullptr, 0 },
        { "full-scale unit follows the relative unit", presetWith ("FullScaleLoudnessUnit", nullptr),
          &MeterPreset::FullScaleLoudnessUnit, dbLeqM, nullptr, 0 },
        { "relative unit follows the full-scale unit", presetWith ("LoudnessUnit", nullptr), &MeterPreset::LoudnessUnit,
          dbLeqM, nullptr, 0 },
        { "target defaults", presetWith ("TargetIntegratedLoudness", nullptr), nullptr, 0,
          &MeterPreset::TargetIntegratedLoudness, -23.0f },
        { "upper limit defaults", presetWith ("UpperIntegratedLoudnessToleranceLimit", nullptr), nullptr, 0,
          &MeterPreset::UpperIntegratedLoudnessToleranceLimit, -22.5f },
        { "lower limit defaults", presetWith ("LowerIntegratedLoudnessToleranceLimit", nullptr), nullptr, 0,
          &MeterPreset::LowerIntegratedLoudnessToleranceLimit, -23.5f },
        { "true peak defaults", presetWith ("MaxTruePeak", nullptr), nullptr, 0, &MeterPreset::MaxTruePeak, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto preset = PresetJson::readPreset (juce::JSON::parse (c.text), PresetJson::Strictness::tolerant);
        EXPECT_EQ (preset.Name, "Mine");
        if (c.intField != nullptr)
        {
            EXPECT_EQ (preset.*c.intField, c.expectedInt);
        }
        if (c.floatField != nullptr)
        {
            EXPECT_EQ (preset.*c.floatField, c.expectedFloat);
        }
    }

    // With both unit keys missing there is nothing to copy, so both fall back to lufs, and the
    // result passes Validate.
    const auto onlyName =
        PresetJson::readPreset (juce::JSON::parse (R"({"Name": "Bare"})"), PresetJson::Strictness::tolerant);
    EXPECT_EQ (onlyName.FullScaleLoudnessUnit, lufs);
    EXPECT_EQ (onlyName.LoudnessUnit, lufs);
    EXPECT_NO_THROW (onlyName.Validate());

    // Out-of-range values are written back unchanged.
    const auto kept =
        PresetJson::readPreset (juce::JSON::parse (presetWith ("Category", "9")), PresetJson::Strictness::tolerant);
    // The writer passes the kept 9 through unchanged, while Validate still refuses it.
    EXPECT_EQ (static_cast<int> (PresetJson::toVar (kept)["Category"]), 9);
    EXPECT_THROW (kept.Validate(), std::runtime_error);

    // Bounds that are absent stay at plus or minus infinity; only MaxRMS is set here, from the
    // whole number -3.
    const auto bare = PresetJson::readWarningSettings (juce::JSON::parse (R"({"Name": "X", "MaxRMS": -3})"),
                                                       PresetJson::Strictness::tolerant);
    WarningSettings expected;
    expected.MaxRMS = -3.0f;
    EXPECT_EQ (bare, expected);
}

TEST (PresetJson, TolerantReaderStillRefusesWrongTypesAndMissingNames)
{
    struct Case
    {
        const char* label;
        juce::var value;
        const char* error;
    };
    // A missing name is reported the same way whether the input is not an object, is an array, or
    // is an object without "Name". Wrong types still throw with the same wording as the text
    // reader.
    const std::vector<Case> cases{
        { "no object at all", juce::var (3), "No preset name exists in json data" },
        { "an array", juce::JSON::parse ("[{\"Name\": \"A\"}]"), "No preset name exists in json data" },
        { "no name", juce::JSON::parse (presetWith ("Name", nullptr)), "No preset name exists in json data" },
        { "name is an array", juce::JSON::parse (presetWith ("Name", "[]")),
          "Preset JSON: \"Name\" must be text, not []" },
        { "target as text", juce::JSON::parse (presetWith ("TargetIntegratedLoudness", "\"-23\"")),
          "Preset JSON: \"TargetIntegratedLoudness\" must be a number, not \"-23\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Compared with EXPECT_EQ on the whole text, so in tolerant mode these messages carry
        // nothing after the expected text.
        EXPECT_EQ (errorOf ([&] { PresetJson::readPreset (c.value, PresetJson::Strictness::tolerant); }), c.error);
    }
    // Tolerance covers missing keys only; a boolean given for a bound is still refused.
    EXPECT_EQ (errorOf (
                   []
                   {
                       PresetJson::readWarningSettings (juce::JSON::parse (R"({"Name": "X", "MaxRMS": false})"),
                                                        PresetJson::Strictness::tolerant);
                   }),
               "Warning settings JSON: \"MaxRMS\" must be a number, not false");
}

} // namespace preset_json_test
