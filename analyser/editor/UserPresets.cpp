#include "editor/UserPresets.h"

#include <stdexcept>

namespace kolu
{
namespace
{
// Everything a new preset does not name is as a MeterPreset starts: a user preset, K-weighted, relative gate 10,
// LUFS, no short-term limit, no dialogue gating.
MeterPreset newUserPreset (const juce::String& name)
{
    return { .Name = name.toStdString(),
             .TargetIntegratedLoudness = -23.0f,
             .UpperIntegratedLoudnessToleranceLimit = -22.5f,
             .LowerIntegratedLoudnessToleranceLimit = -23.5f,
             .MaxTruePeak = -1.0f };
}
} // namespace

void addMissingUserPresets (LoudnessAnalyserPluginSettings& settings)
{
    for (const auto* name : { "User", "User 2", "User 3" })
    {
        try
        {
            if (!settings.findCachedPreset (name).has_value())
                settings.SaveNewPreset (newUserPreset (name), WarningSettings());
        }
        catch (const LoudnessAnalyserPluginSettings::FileHeld&)
        {
            break;
        }
        catch (const std::exception&)
        {
        }
    }
}

} // namespace kolu
