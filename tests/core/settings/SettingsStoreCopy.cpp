// A loadable module holding its own copy of the settings store, as each plug-in bundle in a host does: its
// names are hidden, so two copies loaded from two files share no static, not even the store's registry of
// in-process mutexes. The tests load it twice and drive each copy through these entry points.
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <exception>

namespace
{
using kolu::LoudnessAnalyserPluginSettings;

constexpr int done = 0, fileHeld = 1, failed = 2;

LoudnessAnalyserPluginSettings userStore (int waitMs)
{
    return LoudnessAnalyserPluginSettings (kolu::MeterPreset::GetFactoryPresets (false),
                                           LoudnessAnalyserPluginSettings::OpenLater (waitMs));
}

template <typename Body>
int outcomeOf (Body&& body)
{
    try
    {
        body();
        return done;
    }
    catch (const LoudnessAnalyserPluginSettings::FileHeld&)
    {
        return fileHeld;
    }
    catch (...)
    {
        return failed;
    }
}
} // namespace

/** Inside one change of a store over the user's settings file, calls whileHeld and then sets key to value.
    0 when saved, 1 when the file stayed held for waitMs, 2 on any other failure. */
extern "C" __attribute__ ((visibility ("default"))) int
koluStoreCopyChange (const char* key, const char* value, int waitMs, void (*whileHeld) (void*), void* context)
{
    return outcomeOf (
        [&]
        {
            userStore (waitMs).WriteSettings (
                [&] (juce::PropertySet& settings)
                {
                    if (whileHeld != nullptr)
                        whileHeld (context);
                    settings.setValue (juce::String::fromUTF8 (key), juce::String::fromUTF8 (value));
                });
        });
}
