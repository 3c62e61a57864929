#pragma once

#include "presets/MeterPreset.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kolu
{

/** What the preset selector shows for an applied preset. */
struct PresetSelectorText
{
    juce::String text;    // the name, or "*" and the name when it differs from what the store holds under it
    juce::String tooltip; // "Integrated Loudness Target -23.0\nTrue Peak Limit -1.0"
};

/** The selector's text for a preset and its warnings: marked with "*" when any field but the name, or any warning
    bound, differs from the stored form of that name (the factory preset, else the user preset, with its stored
    warnings), or when the store does not hold the name at all, for example after another program removed it. This
    includes the short-term limit: a meter restored from a session measures with the factory limit exactly when its
    stored preset is the unchanged factory preset (meterSettingsFor), so such a preset reads the same after a reload.
    The stored form is the store's cached copy: the text never waits for the settings file. Floats differ only
    when one is less or greater than the other, so NaN never marks. Never throws. [message thread] */
PresetSelectorText presetSelectorText (const LoudnessAnalyserPluginSettings& settings, const MeterPreset& preset,
                                       const WarningSettings& warnings);

/** The names the analyser's selectors list, in the store's order: every preset but the dialogue-gated ones, which
    the plug-in's meter refuses. From the store's cached copy: never waits for the settings file. [message thread] */
juce::StringArray selectablePresetNames (const LoudnessAnalyserPluginSettings& settings);

/** The preset names of the plug-in window's selector: the fixed list first, then every other stored preset, without
    the dialogue-gated ones the plug-in's meter refuses. [any thread] */
juce::StringArray selectorPresetNames (const std::vector<MeterWarningPreset>& storedPresets);

} // namespace kolu
