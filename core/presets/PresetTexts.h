#pragma once

// The texts of a preset's enumerations, for the preset pages and the unit labels. Apart from the
// preset itself so that the meters, which never show text, do not include the framework's strings.
#include "presets/MeterPreset.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** Display texts in value order, as offered in the preset pages' choices. [any thread] */
juce::StringArray getPresetCategoryTexts();
juce::StringArray getGatingTypeTexts();
juce::StringArray getFullScaleLoudnessUnitTexts();
juce::StringArray getLoudnessUnitTexts();
juce::StringArray getWeightingFilterTypeTexts();

/** "LUFS", "LKFS" or "DBFSLEQM" for the preset's FullScaleLoudnessUnit; "LUFS" for any other value. [any thread] */
juce::String getFullScaleLoudnessUnit (MeterPreset& preset);

/** "LU", "LK" or "DBLEQM" for the preset's LoudnessUnit; "LU" for any other value. [any thread] */
juce::String getLoudnessUnit (MeterPreset& preset);

} // namespace kolu
