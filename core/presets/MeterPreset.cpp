/*
 * Holds the built-in delivery presets as a table of rows and turns them into MeterPreset values
 * keyed by name, optionally leaving out the rows that need dialogue gating. Each row carries the
 * levels, gating, unit and category of one preset. Fields a row does not carry are set to the same
 * value for every preset. Validate checks the integer enumeration fields of any preset, built-in
 * or stored, against the range of their enumerations.
 */
#include "presets/MeterPreset.h"

#include <stdexcept>
#include <vector>

namespace kolu
{

namespace
{
// Rows without a short-term loudness limit carry +inf here.
constexpr float noLimit = std::numeric_limits<float>::infinity();

// dialogueGated marks the two rows that GetFactoryPresets (false) leaves out.
struct FactoryRow
{
    const char* name;
    PresetCategory category;
    GatingType gating;
    float target, upper, lower, maxTruePeak, shortTermLimit;
    LoudnessUnitType unit; // full-scale and relative unit alike
    bool dialogueGated;
};

// The built-in presets in table order. Levels are in the row's full-scale unit, true peak in dBTP.
// clang-format off
const std::vector<FactoryRow>& factoryRows()
{
    // 24 rows with distinct names. The names become map keys, so the returned map is in name order
    // rather than table order, and a repeated name would keep only the later row.
    static const std::vector<FactoryRow> rows {
        { "EBU R-128 v.1 (Deprecated)", broadcasting, relativeGate8, -23.0f, -22.5f, -23.5f, -1.0f, noLimit, lufs, false },
        { "EBU R-128 v.1 Live (Deprecated)", broadcasting, relativeGate8, -23.0f, -22.0f, -24.0f, -1.0f, noLimit, lufs, false },
        { "EBU R-128 v.3", broadcasting, relativeGate10, -23.0f, -22.5f, -23.5f, -1.0f, noLimit, lufs, false },
        { "EBU R-128 v.3 Live", broadcasting, relativeGate10, -23.0f, -22.0f, -24.0f, -1.0f, noLimit, lufs, false },
        { "EBU R-128 s1 v.3 (Short form content)", broadcasting, relativeGate10, -23.0f, -22.5f, -23.5f, -1.0f, -17.5f, lufs, false },
        { "ATSC A/85:2011 (Deprecated)", broadcasting, allGatingDisabled, -24.0f, -22.0f, -26.0f, -2.0f, noLimit, lkfs, false },
        { "ATSC A/85:2013", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, noLimit, lkfs, false },
        { "ATSC A/85:2013 Dialogue Gated", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, noLimit, lkfs, true },
        { "OP-59", broadcasting, relativeGate10, -24.0f, -23.0f, -25.0f, -2.0f, noLimit, lkfs, false },
        { "ARIB TR-B32", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -1.0f, noLimit, lkfs, false },
        { "AGCOM 219/09/CSP", broadcasting, relativeGate8, -24.0f, -23.5f, -25.5f, -2.0f, noLimit, lkfs, false },
        { "US Public Radio (PRSS)", broadcasting, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, noLimit, lufs, false },
        { "TIDAL", online, relativeGate10, -14.0f, -13.5f, -15.5f, -1.0f, noLimit, lufs, false },
        { "TIDAL AirPlay", online, relativeGate10, -18.0f, -17.5f, -19.5f, -1.0f, noLimit, lufs, false },
        { "Spotify", online, relativeGate10, -14.0f, -14.0f, -15.0f, -1.0f, noLimit, lufs, false },
        { "Apple Sound Check / Pandora", online, relativeGate10, -16.0f, -15.5f, -17.5f, -1.0f, noLimit, lufs, false },
        { "AES Streaming Recommendation", online, relativeGate10, -18.0f, -16.0f, -20.0f, -1.0f, noLimit, lufs, false },
        { "AES Streaming Recommendation (short form content)", online, relativeGate10, -18.0f, -16.0f, -20.0f, -1.0f, -13.0f, lufs, false },
        { "SAE Club Recommendation", music, relativeGate10, -9.0f, -8.0f, -10.0f, -1.0f, noLimit, lufs, false },
        { "Youtube", online, relativeGate10, -13.0f, -12.5f, -14.5f, -1.0f, noLimit, lufs, false },
        { "Netflix / Hulu", online, relativeGate10, -24.0f, -22.0f, -26.0f, -2.0f, noLimit, lkfs, false },
        { "Netflix Original", online, relativeGateDisabled, -27.0f, -25.0f, -29.0f, -2.0f, noLimit, lkfs, true },
        { "Sony ASWG v1.1 Home", gaming, relativeGate10, -24.0f, -22.0f, -26.0f, -1.0f, noLimit, lkfs, false },
        { "Sony ASWG v1.1 Portable", gaming, relativeGate10, -18.0f, -16.0f, -20.0f, -1.0f, noLimit, lkfs, false },
    };
    return rows;
}
// clang-format on

template <typename Enumeration>
void requireInRange (int value, Enumeration last, const char* field)
{
    // Accepts 0 up to the enumeration's last value. With last = music (5), a stored Category of 6
    // or -1 throws "Invalid Category parameter".
    if (value < 0 || value > static_cast<int> (last))
        throw std::runtime_error (std::string ("Invalid ") + field + " parameter");
}

} // namespace

// The same as asking for a build with dialogue gating, so all 24 rows are returned.
std::map<std::string, MeterPreset> MeterPreset::GetFactoryPresets() { return GetFactoryPresets (true); }

std::map<std::string, MeterPreset> MeterPreset::GetFactoryPresets (bool dialogueGatingAvailable)
{
    std::map<std::string, MeterPreset> presets;
    for (const auto& row : factoryRows())
    {
        // Only the two dialogue-gated rows are skipped, which leaves 22 presets.
        if (row.dialogueGated && !dialogueGatingAvailable)
            continue;

        MeterPreset preset;
        preset.Name = row.name;
        preset.IsFactoryPreset = true;
        preset.Category = row.category;
        preset.IntegratedGatingType = row.gating;
        preset.TargetIntegratedLoudness = row.target;
        preset.UpperIntegratedLoudnessToleranceLimit = row.upper;
        preset.LowerIntegratedLoudnessToleranceLimit = row.lower;
        preset.MaxTruePeak = row.maxTruePeak;
        preset.ShortTermLoudnessLimit = row.shortTermLimit;
        preset.FullScaleLoudnessUnit = row.unit;
        // Both units come from the one row unit, and every built-in preset uses K-weighting.
        preset.LoudnessUnit = row.unit;
        preset.FilterType = kWeighting;
        preset.UseDialogueGating = row.dialogueGated;
        presets[preset.Name] = preset;
    }
    return presets;
}

// Checks only the five integer enumeration fields and stops at the first bad one. The float levels
// are not checked.
void MeterPreset::Validate() const
{
    requireInRange (Category, music, "Category");
    requireInRange (IntegratedGatingType, allGatingDisabled, "IntegratedGatingType");
    requireInRange (FullScaleLoudnessUnit, dbLeqM, "FullScaleLoudnessUnit");
    requireInRange (LoudnessUnit, dbLeqM, "LoudnessUnit");
    requireInRange (FilterType, leqM, "FilterType");
}

} // namespace kolu
