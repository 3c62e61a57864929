/*
 * Works out which preset a batch runs with and builds the private settings file that the workers
 * read. resolvePreset finds the named preset, or the last one used, and passes a copy to
 * withRequestedLimits, which may move its target and limits and rename it. The constructor
 * resolves the preset in its initialiser, then copies every cached key of the user's settings into
 * the private file. It saves a changed preset there, selects it, and checks that the selection
 * reads back. refuseLimitAboveFullScale stands apart and checks the inputs before anything is
 * written.
 */
#include "BatchSettings.h"

#include "NormalisedFileWriter.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace kolu::cli
{

namespace
{
juce::String describeLimits (const MeterPreset& preset)
{
    // Each value is shown with one decimal, so a target of -23 and a peak of -1 read "-23.0 / -1.0
    // dBTP".
    return juce::String (preset.TargetIntegratedLoudness, 1) + " / " + juce::String (preset.MaxTruePeak, 1) + " dBTP";
}

// A target of the user's own moves the tolerance limits with it, so that the preset keeps its tolerance.
MeterWarningPreset withRequestedLimits (MeterWarningPreset chosen, const PresetRequest& request)
{
    // With neither value requested, the preset keeps its own name and category, so the copy
    // selects the existing preset by that name.
    if (!request.targetLoudness.has_value() && !request.truePeakLimit.has_value())
        return chosen;

    auto& preset = chosen.preset;
    if (request.targetLoudness.has_value())
    {
        if (!std::isfinite (*request.targetLoudness))
            throw std::runtime_error ("The target must be a number of " + std::string ("LUFS"));
        // For example, a preset at -23 with limits -22 and -24, given a request of -16, shifts by
        // 7 to limits -15 and -17.
        const auto shift = *request.targetLoudness - preset.TargetIntegratedLoudness;
        preset.TargetIntegratedLoudness = *request.targetLoudness;
        preset.UpperIntegratedLoudnessToleranceLimit += shift;
        preset.LowerIntegratedLoudnessToleranceLimit += shift;
    }
    if (request.truePeakLimit.has_value())
    {
        if (!std::isfinite (*request.truePeakLimit))
            throw std::runtime_error ("The true-peak limit must be a number of dBTP");
        // Only the peak changes; the target and tolerance limits stay as they are.
        preset.MaxTruePeak = *request.truePeakLimit;
    }
    preset.IsFactoryPreset = false;
    preset.Category = user;
    // The name comes from the final values, so two runs with the same request give the same name,
    // and the copy stores it only once.
    preset.Name = ("Command line " + describeLimits (preset)).toStdString();
    return chosen;
}
} // namespace

MeterWarningPreset resolvePreset (LoudnessAnalyserPluginSettings& userSettings, const PresetRequest& request)
{
    const auto name =
        request.presetName.has_value() ? juce::String (*request.presetName) : userSettings.GetLastPresetName();
    // An empty result means no preset has the name, which becomes the error below.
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
    // The cache is refreshed first so that the values copied are those the store reads now.
    userSettings.refreshCache();
    // This is a copy of the values, which the lambda below reads.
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
    // Reading the name back checks that the copy really selects the preset before any worker
    // relies on it.
    if (copy.GetLastPresetName() != juce::String (preset.preset.Name))
        throw std::runtime_error ("The preset \"" + preset.preset.Name + "\" cannot be loaded from the settings");
}

void refuseLimitAboveFullScale (const MeterPreset& preset, const std::vector<juce::File>& inputs)
{
    // A limit of 0 dBTP or lower never clips, so no input is opened.
    if (preset.MaxTruePeak <= 0.0f)
        return;
    juce::AudioFormatManager readerFormats;
    readerFormats.registerBasicFormats();
    // The same formats, in the same order, as the engine writes with.
    juce::AudioFormatManager writerFormats;
    // WAV is registered as the default format, then AIFF; chooseFormat sees them in this order.
    writerFormats.registerFormat (new juce::WavAudioFormat(), true);
    writerFormats.registerFormat (new juce::AiffAudioFormat(), false);
    for (const auto& input : inputs)
    {
        std::unique_ptr<juce::AudioFormatReader> source (readerFormats.createReaderFor (input));
        // Inputs that cannot be read are skipped here, not refused.
        if (source == nullptr)
            continue;
        juce::String extension;
        auto& format = NormalisedFileWriter::chooseFormat (writerFormats, input, extension);
        const auto grid = NormalisedFileWriter::sampleGridFor (format, *source);
        // A grid that is unknown or floating point passes; the first integer grid throws.
        if (grid.has_value() && !grid->isFloatingPoint())
            throw std::runtime_error ("The true-peak limit of " + juce::String (preset.MaxTruePeak, 1).toStdString() +
                                      " dBTP lies above full scale, and " + input.getFileName().toStdString() +
                                      " would be written as a " + std::to_string (grid->getBitsPerSample()) +
                                      "-bit file, which clips every sample above it; choose a limit of 0 dBTP or "
                                      "lower (only 32-bit float files may go above)");
    }
}

} // namespace kolu::cli
