#pragma once

#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace kolu::cli
{

/** What the user asked to measure or normalise against: a preset by name (else the last preset the program
    used), optionally with its target or true-peak limit replaced for this run. */
struct PresetRequest
{
    std::optional<std::string> presetName;
    std::optional<float> targetLoudness; // in the preset's full-scale unit
    std::optional<float> truePeakLimit;  // dBTP
};

/** The settings the batch's workers read: a copy of the user's settings file, made once at the start inside a
    private folder, in which the requested preset is the last one used. The workers then find presets, warning
    bounds, the RMS window and the channel layouts exactly where the program finds them, while the user's own
    file, shared with the program and the analyser, is only read (under its lock, as the program reads it). */
class BatchSettings
{
public:
    /** Copies `userSettings` into `folder` and selects the request there. std::runtime_error for an unknown
        preset or a target that is not a number. [main thread] */
    BatchSettings (LoudnessAnalyserPluginSettings& userSettings, const PresetRequest& request,
                   const juce::File& folder);

    /** The private settings file; every worker opens its own store over it. [any thread] */
    const juce::File& getFile() const noexcept { return file; }

    /** The preset the batch runs with, with its warning bounds. [any thread] */
    const MeterWarningPreset& getPreset() const noexcept { return preset; }

private:
    juce::File file;
    MeterWarningPreset preset;
};

/** The request's preset as the batch would use it, without copying anything: the named or last used preset
    with the requested target and limit. std::runtime_error for an unknown name. [main thread] */
MeterWarningPreset resolvePreset (LoudnessAnalyserPluginSettings& userSettings, const PresetRequest& request);

/** Refuses a true-peak limit above 0 dBTP where an input would be written as an integer file, which clips every
    sample above full scale: std::runtime_error naming the first such file. Floating-point outputs may keep the
    limit; inputs that cannot be read are left to fail on their own. [main thread] */
void refuseLimitAboveFullScale (const MeterPreset& preset, const std::vector<juce::File>& inputs);

} // namespace kolu::cli
