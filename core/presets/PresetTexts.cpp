/*
 * Gives the display texts of a preset's enumerations, each list in value order, and turns a
 * preset's two unit values into their texts, with the first text standing in for out-of-range
 * values.
 */
#include "presets/PresetTexts.h"

namespace kolu
{

namespace
{
// Every list passed here is non-empty, so texts[0] always exists.
juce::String textAt (const juce::StringArray& texts, int value)
{
    // Values outside the list fall back to the first text, the unit of a default preset.
    return juce::isPositiveAndBelow (value, texts.size()) ? texts[value] : texts[0];
}
} // namespace

juce::StringArray getPresetCategoryTexts() { return { "BROADCASTING", "VIDEO", "GAMING", "ONLINE", "USER", "MUSIC" }; }

juce::StringArray getGatingTypeTexts()
{
    return { "RELATIVE GATE 8", "RELATIVE GATE 10", "RELATIVE GATE DISABLED", "ALL GATING DISABLED" };
}

juce::StringArray getFullScaleLoudnessUnitTexts() { return { "LUFS", "LKFS", "DBFSLEQM" }; }

juce::StringArray getLoudnessUnitTexts() { return { "LU", "LK", "DBLEQM" }; }

juce::StringArray getWeightingFilterTypeTexts() { return { "BS1770", "LEQM" }; }

juce::String getFullScaleLoudnessUnit (MeterPreset& preset)
{
    // For example, FullScaleLoudnessUnit 2 gives "DBFSLEQM", while 3 or -1 fail isPositiveAndBelow
    // (value, 3) and give "LUFS".
    return textAt (getFullScaleLoudnessUnitTexts(), preset.FullScaleLoudnessUnit);
}

// LoudnessUnit 1 gives "LK"; any value outside 0..2 gives "LU".
juce::String getLoudnessUnit (MeterPreset& preset) { return textAt (getLoudnessUnitTexts(), preset.LoudnessUnit); }

} // namespace kolu
