// A second program on the settings file, started by the concurrency tests:
//   save <settings file> <name prefix> <count>: saves <count> user presets named <prefix><n>, each
//       with warning settings, and marks each as the last preset used, a few milliseconds apart;
//   hold <settings file> <marker file> <ms>: inside one change of the store, creates the marker
//       file, waits <ms> and then sets "HeldBy" to "worker";
//   change <ms>: with a store over the user's settings file that waits at most <ms>, as a plug-in's does,
//       sets "ChangedBy" to "worker"; exits with 3 when the file stayed held.
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <exception>

using namespace kolu;

namespace
{
void savePresets (LoudnessAnalyserPluginSettings& store, const juce::String& prefix, int count)
{
    for (int n = 0; n < count; ++n)
    {
        MeterPreset preset;
        preset.Name = (prefix + juce::String (n)).toStdString();
        preset.TargetIntegratedLoudness = -static_cast<float> (n);
        WarningSettings warnings;
        warnings.MaxRMS = static_cast<float> (n);
        store.SaveNewPreset (preset, warnings);
        store.SaveAsLastPreset (prefix + juce::String (n));
        // A person saves now and then, not in a tight loop; the lock's waiters poll, and a loop
        // that takes the lock back at once could starve them past their time limit.
        juce::Thread::sleep (20);
    }
}

void holdTheFile (LoudnessAnalyserPluginSettings& store, const juce::File& marker, int milliseconds)
{
    store.WriteSettings (
        [&] (juce::PropertySet& settings)
        {
            marker.create();
            juce::Thread::sleep (milliseconds);
            settings.setValue ("HeldBy", "worker");
        });
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (!(argc == 5 && (mode == "save" || mode == "hold")) && !(argc == 3 && mode == "change"))
    {
        std::fprintf (stderr, "usage: %s save <file> <prefix> <count> | hold <file> <marker> <ms> | change <ms>\n",
                      argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI framework;
    if (mode == "change")
    {
        try
        {
            LoudnessAnalyserPluginSettings store (
                MeterPreset::GetFactoryPresets (false),
                LoudnessAnalyserPluginSettings::OpenLater (juce::String (argv[2]).getIntValue()));
            store.WriteSettings ([] (juce::PropertySet& settings) { settings.setValue ("ChangedBy", "worker"); });
            return 0;
        }
        catch (const LoudnessAnalyserPluginSettings::FileHeld&)
        {
            return 3;
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "%s\n", e.what());
            return 1;
        }
    }
    try
    {
        LoudnessAnalyserPluginSettings store (juce::File (juce::String::fromUTF8 (argv[2])));
        if (mode == "save")
            savePresets (store, juce::String::fromUTF8 (argv[3]), juce::String (argv[4]).getIntValue());
        else
            holdTheFile (store, juce::File (juce::String::fromUTF8 (argv[3])), juce::String (argv[4]).getIntValue());
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
