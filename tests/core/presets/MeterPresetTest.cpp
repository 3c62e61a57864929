/*
 * Checks the factory preset table and the text helpers around MeterPreset. GetFactoryPresets
 * returns a new name-to-preset map on each call; the tests check its key order, sample rows field
 * by field, the build without the dialogue-gated rows, and that one call's result is independent
 * of the next. The rest covers the unit texts and display lists indexed by enum value, the
 * defaults of MeterPreset and WarningSettings, and the messages Validate throws when an enum-typed
 * int field is out of range.
 */
#include "presets/MeterPreset.h"
#include "presets/PresetTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace meter_preset_test
{

using namespace kolu;

namespace
{
// The "no limit" value: the default short-term limit and the warning bounds are plus or minus
// infinity, and EXPECT_EQ on infinity compares exactly.
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (MeterPreset, FactoryTableIteratesInByteOrderOfNames)
{
    // The list is in plain byte order, not dictionary order. "ATSC A/85:2013 Dialogue Gated" comes
    // before "Apple Sound Check / Pandora" because 'T' (0x54) is below 'p' (0x70), and "AES" comes
    // before "AGCOM", which comes before "ARIB".
    const std::vector<std::string> expected{
        "AES Streaming Recommendation",
        "AES Streaming Recommendation (short form content)",
        "AGCOM 219/09/CSP",
        "ARIB TR-B32",
        "ATSC A/85:2011 (Deprecated)",
        "ATSC A/85:2013",
        "ATSC A/85:2013 Dialogue Gated",
        "Apple Sound Check / Pandora", // upper-case letters sort before lower-case ones
        "EBU R-128 s1 v.3 (Short form content)",
        "EBU R-128 v.1 (Deprecated)",
        "EBU R-128 v.1 Live (Deprecated)",
        "EBU R-128 v.3",
        "EBU R-128 v.3 Live",
        "Netflix / Hulu",
        "Netflix Original",
        "OP-59",
        "SAE Club Recommendation",
        "Sony ASWG v1.1 Home",
        "Sony ASWG v1.1 Portable",
        "Spotify",
        "TIDAL",
        "TIDAL AirPlay",
        "US Public Radio (PRSS)",
        "Youtube",
    };
    std::vector<std::string> names;
    // Every factory row must store its own name, be flagged as a factory preset and use the
    // kWeighting filter. Its full-scale and relative units must match, its target must lie between
    // its tolerance limits, and it must pass Validate.
    for (const auto& [name, preset] : MeterPreset::GetFactoryPresets())
    {
        SCOPED_TRACE (name);
        names.push_back (name);
        EXPECT_EQ (preset.Name, name);
        EXPECT_TRUE (preset.IsFactoryPreset);
        EXPECT_EQ (preset.FilterType, kWeighting);
        EXPECT_EQ (preset.FullScaleLoudnessUnit, preset.LoudnessUnit);
        // LE and GE, not LT and GT: Spotify's target of -14 equals its upper limit, so equality
        // has to pass.
        EXPECT_LE (preset.LowerIntegratedLoudnessToleranceLimit, preset.TargetIntegratedLoudness);
        EXPECT_GE (preset.UpperIntegratedLoudnessToleranceLimit, preset.TargetIntegratedLoudness);
        EXPECT_NO_THROW (preset.Validate());
    }
    // The names are compared after the loop, so a missing, extra or misplaced row shows up as a
    // single diff of the whole list.
    EXPECT_EQ (names, expected);
}

TEST (MeterPreset, FactoryRowsCarryTheirValues)
{
    // One field per column of the table below; category, gating and unit are ints so the enum
    // constants compare directly with the preset's int fields.
    struct Row
    {
        const char* name;
        int category, gating;
        float target, upper, lower, truePeak, shortTerm;
        int unit;
        bool dialogue;
    };
    // Rows that differ from their neighbours: the deprecated gate, the unit changes, the only
    // finite short-term limits, the target equal to the upper limit, the dialogue-gated rows.
    // clang-format off
    const Row rows[] {
        { "EBU R-128 v.3", broadcasting, relativeGate10, -23.0f, -22.5f, -23.5f, -1.0f, inf, lufs, false },
        { "EBU R-128 v.1 Live (Deprecated)", broadcasting, relativeGate8, -23.0f, -22.0f, -24.0f, -1.0f, inf, lufs, false },
        { "EBU R-128 s1 v.3 (Short form content)", broadcasting, relativeGate10, -23.0f, -22.5f, -23.5f, -1.0f, -17.5f, lufs, false },
        { "ATSC A/85:2011 (Deprecated)", broadcasting, allGatingDisabled, -24.0f, -22.0f, -26.0f, -2.0f, inf, lkfs, false },
        { "ATSC A/85:2013 Dialogue Gated", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, inf, lkfs, true },
        { "AGCOM 219/09/CSP", broadcasting, relativeGate8, -24.0f, -23.5f, -25.5f, -2.0f, inf, lkfs, false },
        { "US Public Radio (PRSS)", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, inf, lufs, false },
        { "Spotify", online, relativeGate10, -14.0f, -14.0f, -15.0f, -1.0f, inf, lufs, false },
        { "AES Streaming Recommendation (short form content)", online, relativeGate10, -18.0f, -16.0f, -20.0f, -1.0f, -13.0f, lufs, false },
        { "SAE Club Recommendation", music, relativeGate10, -9.0f, -8.0f, -10.0f, -1.0f, inf, lufs, false },
        { "Netflix Original", online, relativeGateDisabled, -27.0f, -25.0f, -29.0f, -2.0f, inf, lkfs, true },
        { "Sony ASWG v1.1 Portable", gaming, relativeGate10, -18.0f, -16.0f, -20.0f, -1.0f, inf, lkfs, false },
    };
    // clang-format on
    const auto presets = MeterPreset::GetFactoryPresets();
    // There are twenty-four rows in all; two of them are dialogue-gated, which is why the build
    // without them has twenty-two.
    ASSERT_EQ (presets.size(), 24u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // at() throws for an unknown name, which fails the test instead of silently checking a
        // default preset.
        const auto& p = presets.at (row.name);
        EXPECT_EQ (p.Category, row.category);
        EXPECT_EQ (p.IntegratedGatingType, row.gating);
        EXPECT_EQ (p.TargetIntegratedLoudness, row.target);
        EXPECT_EQ (p.UpperIntegratedLoudnessToleranceLimit, row.upper);
        EXPECT_EQ (p.LowerIntegratedLoudnessToleranceLimit, row.lower);
        EXPECT_EQ (p.MaxTruePeak, row.truePeak);
        EXPECT_EQ (p.ShortTermLoudnessLimit, row.shortTerm);
        EXPECT_EQ (p.FullScaleLoudnessUnit, row.unit);
        EXPECT_EQ (p.UseDialogueGating, row.dialogue);
    }

    int finiteShortTermLimits = 0, dialogueGated = 0;
    for (const auto& [name, p] : presets)
    {
        // Most rows keep the default infinite short-term limit; only the two short-form rows in
        // the table above set a finite one.
        finiteShortTermLimits += std::isfinite (p.ShortTermLoudnessLimit) ? 1 : 0;
        dialogueGated += p.UseDialogueGating ? 1 : 0;
    }
    EXPECT_EQ (finiteShortTermLimits, 2);
    EXPECT_EQ (dialogueGated, 2);
}

TEST (MeterPreset, BuildWithoutDialogueGatingLeavesOutTheTwoGatedRows)
{
    const auto all = MeterPreset::GetFactoryPresets();
    // Passing false drops only the dialogue-gated rows; each row that is kept must equal its
    // counterpart in the full build, so the flag changes nothing else.
    const auto withoutGating = MeterPreset::GetFactoryPresets (false);
    EXPECT_EQ (withoutGating.size(), 22u);
    EXPECT_EQ (withoutGating.count ("ATSC A/85:2013 Dialogue Gated"), 0u);
    EXPECT_EQ (withoutGating.count ("Netflix Original"), 0u);
    for (const auto& [name, preset] : withoutGating)
        EXPECT_EQ (preset, all.at (name)) << name;
}

TEST (MeterPreset, EachCallBuildsAnIndependentMap)
{
    // Changing a value and erasing a row in one result must not show in a later call, so callers
    // may edit the returned map freely.
    auto first = MeterPreset::GetFactoryPresets();
    first.at ("Spotify").TargetIntegratedLoudness = 0.0f;
    first.erase ("Youtube");
    const auto second = MeterPreset::GetFactoryPresets();
    EXPECT_EQ (second.at ("Spotify").TargetIntegratedLoudness, -14.0f);
    EXPECT_EQ (second.count ("Youtube"), 1u);
}

TEST (MeterPreset, UnitTextsFallBackForValuesOutsideTheEnumeration)
{
    struct Case
    {
        int value;
        const char* fullScale;
        const char* relative;
    };
    // Unit values outside lufs, lkfs and dbLeqM (here 7 and -1) fall back to the texts "LUFS" and
    // "LU" rather than throwing.
    const Case cases[]{
        { lufs, "LUFS", "LU" }, { lkfs, "LKFS", "LK" }, { dbLeqM, "DBFSLEQM", "DBLEQM" },
        { 7, "LUFS", "LU" },    { -1, "LUFS", "LU" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        MeterPreset preset;
        preset.FullScaleLoudnessUnit = c.value;
        preset.LoudnessUnit = c.value;
        EXPECT_EQ (getFullScaleLoudnessUnit (preset), c.fullScale);
        EXPECT_EQ (getLoudnessUnit (preset), c.relative);
    }
}

TEST (MeterPreset, DisplayListsAreInValueOrder)
{
    // Each list is indexed by enum value, so getPresetCategoryTexts()[music] is the sixth entry,
    // "MUSIC"; the joined strings fix both the texts and their order.
    EXPECT_EQ (getPresetCategoryTexts()[music], "MUSIC");
    EXPECT_EQ (getPresetCategoryTexts().joinIntoString (","), "BROADCASTING,VIDEO,GAMING,ONLINE,USER,MUSIC");
    EXPECT_EQ (getGatingTypeTexts().joinIntoString (","),
               "RELATIVE GATE 8,RELATIVE GATE 10,RELATIVE GATE DISABLED,ALL GATING DISABLED");
    EXPECT_EQ (getFullScaleLoudnessUnitTexts().joinIntoString (","), "LUFS,LKFS,DBFSLEQM");
    EXPECT_EQ (getLoudnessUnitTexts().joinIntoString (","), "LU,LK,DBLEQM");
    EXPECT_EQ (getWeightingFilterTypeTexts().joinIntoString (","), "BS1770,LEQM");
}

TEST (MeterPreset, DefaultsAreAUserPresetWithoutLimitsAndEmptyWarnings)
{
    // A default preset is unnamed, counts as a user preset, has no short-term limit and no
    // dialogue gating.
    const MeterPreset preset;
    EXPECT_TRUE (preset.Name.empty());
    EXPECT_FALSE (preset.IsFactoryPreset);
    EXPECT_EQ (preset.ShortTermLoudnessLimit, inf);
    EXPECT_FALSE (preset.UseDialogueGating);

    // Empty warnings hold -inf as every lower bound and +inf as every upper bound, so no measured
    // value can fall outside them.
    const WarningSettings empty;
    for (auto bound : { empty.MinLRA, empty.MinRMS, empty.MinMomentaryLoudness, empty.MinShortTermLoudness })
        EXPECT_EQ (bound, -inf);
    for (auto bound :
         { empty.MaxLRA, empty.MaxRMS, empty.MaxMomentaryLoudness, empty.MaxShortTermLoudness, empty.MaxTruePeak })
        EXPECT_EQ (bound, inf);
}

TEST (MeterPreset, ValidateRefusesEnumerationValuesOutOfRange)
{
    struct Case
    {
        // A pointer to an int member, so a single loop can set any of the enum fields on a copy of
        // a valid preset.
        int MeterPreset::*field;
        int value;
        const char* error; // nullptr: accepted
    };
    // Each field is checked at its edges: its largest legal value passes, while one past it or -1
    // throws. The legal ranges are 0 to 5 for category, 0 to 3 for gating, 0 to 2 for units and 0
    // to 1 for the filter.
    const Case cases[]{
        { &MeterPreset::Category, music, nullptr },
        { &MeterPreset::Category, 6, "Invalid Category parameter" },
        { &MeterPreset::Category, -1, "Invalid Category parameter" },
        { &MeterPreset::IntegratedGatingType, allGatingDisabled, nullptr },
        { &MeterPreset::IntegratedGatingType, 4, "Invalid IntegratedGatingType parameter" },
        { &MeterPreset::FullScaleLoudnessUnit, dbLeqM, nullptr },
        { &MeterPreset::FullScaleLoudnessUnit, 3, "Invalid FullScaleLoudnessUnit parameter" },
        { &MeterPreset::LoudnessUnit, -1, "Invalid LoudnessUnit parameter" },
        { &MeterPreset::FilterType, leqM, nullptr },
        { &MeterPreset::FilterType, 2, "Invalid FilterType parameter" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error != nullptr ? c.error : "accepted");
        // Each case starts again from a valid factory row, so only the one field it changes can
        // cause an error.
        auto preset = MeterPreset::GetFactoryPresets().at ("EBU R-128 v.3");
        preset.*c.field = c.value;
        if (c.error == nullptr)
        {
            EXPECT_NO_THROW (preset.Validate());
            continue;
        }
        try
        {
            preset.Validate();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            // EXPECT_STREQ requires the message to be exactly this text, with nothing added before
            // or after.
            EXPECT_STREQ (e.what(), c.error);
        }
    }
}

} // namespace meter_preset_test
