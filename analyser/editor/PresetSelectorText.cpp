/*
 * Builds the preset selector's texts and the name lists the selectors offer. presetSelectorText
 * looks the applied preset's name up in the store's cached copy through storedForm. It then
 * compares the preset field by field with presetDiffers and warningsDiffer, and stars the name on
 * any difference or when the name is missing. The two list builders read either the cached presets
 * or a given vector, and both drop dialogue-gated presets.
 */
#include "editor/PresetSelectorText.h"

#include <optional>

namespace kolu
{

namespace
{
// Uses < and > instead of !=, so a NaN on either side counts as equal, and 0.0f and -0.0f count as
// equal too.
bool differs (float a, float b) noexcept { return a < b || a > b; }

// Compares every preset field except Name, which needs no check because the stored form is looked
// up by that very name.
bool presetDiffers (const MeterPreset& a, const MeterPreset& b) noexcept
{
    return a.IsFactoryPreset != b.IsFactoryPreset || a.Category != b.Category ||
           a.IntegratedGatingType != b.IntegratedGatingType ||
           differs (a.TargetIntegratedLoudness, b.TargetIntegratedLoudness) ||
           differs (a.UpperIntegratedLoudnessToleranceLimit, b.UpperIntegratedLoudnessToleranceLimit) ||
           differs (a.LowerIntegratedLoudnessToleranceLimit, b.LowerIntegratedLoudnessToleranceLimit) ||
           differs (a.MaxTruePeak, b.MaxTruePeak) || differs (a.ShortTermLoudnessLimit, b.ShortTermLoudnessLimit) ||
           a.FullScaleLoudnessUnit != b.FullScaleLoudnessUnit || a.LoudnessUnit != b.LoudnessUnit ||
           a.FilterType != b.FilterType || a.UseDialogueGating != b.UseDialogueGating;
}

// Compares all nine warning bounds through differs, so a NaN bound on one side never marks.
bool warningsDiffer (const WarningSettings& a, const WarningSettings& b) noexcept
{
    return differs (a.MinLRA, b.MinLRA) || differs (a.MaxLRA, b.MaxLRA) || differs (a.MinRMS, b.MinRMS) ||
           differs (a.MaxRMS, b.MaxRMS) || differs (a.MinMomentaryLoudness, b.MinMomentaryLoudness) ||
           differs (a.MaxMomentaryLoudness, b.MaxMomentaryLoudness) ||
           differs (a.MinShortTermLoudness, b.MinShortTermLoudness) ||
           differs (a.MaxShortTermLoudness, b.MaxShortTermLoudness) || differs (a.MaxTruePeak, b.MaxTruePeak);
}

// A std::runtime_error from the lookup becomes an empty result, which presetSelectorText reads as
// modified; exceptions of any other type are not caught here.
std::optional<MeterWarningPreset> storedForm (const LoudnessAnalyserPluginSettings& settings, const juce::String& name)
{
    try
    {
        return settings.findCachedPreset (name);
    }
    catch (const std::runtime_error&)
    {
        // Removed or damaged by another program since: the applied preset is not what the store holds.
        return std::nullopt;
    }
}
} // namespace

PresetSelectorText presetSelectorText (const LoudnessAnalyserPluginSettings& settings, const MeterPreset& preset,
                                       const WarningSettings& warnings)
{
    const juce::String name (preset.Name);
    const auto stored = storedForm (settings, name);
    // Example: a preset named X with target -24, while the store holds -23 under X, gives "*X".
    // When nothing is stored under X the star shows as well, and neither comparison runs.
    const bool modified =
        !stored.has_value() || presetDiffers (preset, stored->preset) || warningsDiffer (warnings, stored->warnings);

    PresetSelectorText shown;
    shown.text = modified ? "*" + name : name;
    shown.tooltip = "Integrated Loudness Target " + juce::String (preset.TargetIntegratedLoudness, 1) +
                    "\nTrue Peak Limit " + juce::String (preset.MaxTruePeak, 1);
    return shown;
}

juce::StringArray selectablePresetNames (const LoudnessAnalyserPluginSettings& settings)
{
    juce::StringArray names;
    // Keeps the cache's order; add does not drop repeats, so a name cached twice is listed twice.
    for (const auto& entry : settings.getCachedPresets())
        if (!entry.preset.UseDialogueGating)
            names.add (juce::String (entry.preset.Name));
    return names;
}

juce::StringArray selectorPresetNames (const std::vector<MeterWarningPreset>& storedPresets)
{
    static const char* const fixedPresetNames[] = { "EBU R-128 v.3",
                                                    "EBU R-128 v.3 Live",
                                                    "EBU R-128 s1 v.3 (Short form content)",
                                                    "ATSC A/85:2013",
                                                    "OP-59",
                                                    "ARIB TR-B32",
                                                    "AGCOM 219/09/CSP",
                                                    "US Public Radio (PRSS)",
                                                    "AES Streaming Recommendation",
                                                    "AES Streaming Recommendation (short form content)",
                                                    "TIDAL / Spotify",
                                                    "TIDAL AirPlay",
                                                    "Apple Sound Check / Pandora",
                                                    "Youtube",
                                                    "Netflix / Hulu",
                                                    "Sony ASWG v1.1 Home",
                                                    "Sony ASWG v1.1 Portable" };
    juce::StringArray names;
    // The fixed names come first in their listed order. A stored name joins only if it is not
    // already present, so a stored preset sharing a fixed name adds no second entry.
    for (const auto* name : fixedPresetNames)
        names.add (name);
    for (const auto& stored : storedPresets)
        names.addIfNotAlreadyThere (stored.preset.Name);
    // The plug-in's meter refuses dialogue gating.
    for (const auto& stored : storedPresets)
        if (stored.preset.UseDialogueGating)
            names.removeString (juce::String (stored.preset.Name));
    return names;
}

} // namespace kolu
