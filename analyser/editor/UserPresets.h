#pragma once

#include "settings/LoudnessAnalyserPluginSettings.h"

namespace kolu
{

/** Adds to the store each of the three user presets the settings panel edits ("User", "User 2", "User 3") that it
    does not hold yet, with a -23 LUFS target and -1 dBTP true-peak limit. The store's last reading says which are
    missing, so a store whose presets exist never waits for the settings file; a file found held is not waited for
    again, and a store that cannot save them leaves them out: the panel opens all the same. [message thread] */
void addMissingUserPresets (LoudnessAnalyserPluginSettings& settings);

} // namespace kolu
