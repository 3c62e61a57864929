#pragma once

#include "presets/MeterPreset.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** What the preset selector shows for an applied preset. */
struct PresetSelectorText
{
    juce::String text;    // the name, or "*" and the name when it differs from what the store holds under it
    juce::String tooltip; // "Integrated Loudness Target -23.0\nTrue Peak Limit -1.0"
};

/** The selector's text for a preset and its warnings: marked with "*" when any field but the name or any warning
    bound differs from the stored form of that name (the factory preset, else the user preset, with its stored
    warnings), or when the store does not hold the name at all, for example after another program removed it.
    Floats differ only when one is less or greater than the other, so NaN never marks. Never throws for a name the
    store lacks; only the store's own file errors pass. [message thread] */
PresetSelectorText presetSelectorText (LoudnessAnalyserPluginSettings& settings, const MeterPreset& preset,
                                       const WarningSettings& warnings);

/** The names the analyser's selectors list, in the store's order: every preset but the dialogue-gated ones, which
    the plug-in's meter refuses. [message thread] */
juce::StringArray selectablePresetNames (LoudnessAnalyserPluginSettings& settings);

} // namespace kolu
