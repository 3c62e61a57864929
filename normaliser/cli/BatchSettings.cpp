#include "BatchSettings.h"

#include <cmath>
#include <stdexcept>

namespace kolu::cli
{

namespace
{
juce::String describeLimits (const MeterPreset& preset)
{
    return juce::String (preset.TargetIntegratedLoudness, 1) + " / " + juce::String (preset.MaxTruePeak, 1) + " dBTP";
}

// A target of the user's own moves the tolerance limits with it, so that the preset keeps its tolerance.
MeterWarningPreset withRequestedLimits (MeterWarningPreset chosen, const PresetRequest& request)
{
    if (!request.targetLoudness.has_value() && !request.truePeakLimit.has_value())
        return chosen;

    auto& preset = chosen.preset;
    if (request.targetLoudness.has_value())
    {
        if (!std::isfinite (*request.targetLoudness))
            throw std::runtime_error ("The target must be a number of " + std::string ("LUFS"));
        const auto shift = *request.targetLoudness - preset.TargetIntegratedLoudness;
        preset.TargetIntegratedLoudness = *request.targetLoudness;
        preset.UpperIntegratedLoudnessToleranceLimit += shift;
        preset.LowerIntegratedLoudnessToleranceLimit += shift;
    }
    if (request.truePeakLimit.has_value())
    {
        if (!std::isfinite (*request.truePeakLimit))
            throw std::runtime_error ("The true-peak limit must be a number of dBTP");
        preset.MaxTruePeak = *request.truePeakLimit;
    }
    preset.IsFactoryPreset = false;
    preset.Category = user;
    preset.Name = ("Command line " + describeLimits (preset)).toStdString();
    return chosen;
}
} // namespace

MeterWarningPreset resolvePreset (LoudnessAnalyserPluginSettings& userSettings, const PresetRequest& request)
{
    const auto name =
        request.presetName.has_value() ? juce::String (*request.presetName) : userSettings.GetLastPresetName();
    const auto found = userSettings.FindMeterPreset (name, LoudnessAnalyserPluginSettings::defaultWaitMs);
    if (!found.has_value())
        throw std::runtime_error ("No preset is named \"" + name.toStdString() +
                                  "\"; `kolu presets` lists the presets there are");
    return withRequestedLimits (*found, request);
}

BatchSettings::BatchSettings (LoudnessAnalyserPluginSettings& userSettings, const PresetRequest& request,
                              const juce::File& folder)
    : file (folder.getChildFile ("KoluLoudnessSuiteSurround.settings")), preset (resolvePreset (userSettings, request))
{
    userSettings.refreshCache();
    const auto values = userSettings.getCachedSettings()->values;

    LoudnessAnalyserPluginSettings copy (file);
    copy.WriteSettings (
        [&values] (juce::PropertySet& settings)
        {
            for (const auto& key : values.getAllKeys())
                settings.setValue (key, values[key]);
        });

    // A preset of the request's own is stored as a user preset of the copy, as the program stores one.
    if (!copy.DoesPresetExist (preset.preset.Name))
        copy.SaveNewPreset (preset.preset, preset.warnings);
    copy.SaveAsLastPreset (preset.preset.Name);
    if (copy.GetLastPresetName() != juce::String (preset.preset.Name))
        throw std::runtime_error ("The preset \"" + preset.preset.Name + "\" cannot be loaded from the settings");
}

} // namespace kolu::cli
