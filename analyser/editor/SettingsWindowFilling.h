#pragma once

#include "editor/SettingsWindow.h"
#include "processor/PluginProcessor.h"

#include <optional>

namespace kolu
{

/** The layout a meter reset and the settings window use: the processor's chosen layout, else the one stored for
    its input count when the inputs can carry it, else the count's default; none for more inputs than any layout
    has. Never throws, never waits: the stored layout is the store's cached copy, and a stored name of no layout
    falls back. [message thread] */
std::optional<ChannelConfigurationType> meterLayoutFor (KoluLoudnessSuiteAudioProcessor& processor);

/** Fills the settings window from the processor before it is shown: the current preset with its warnings, the
    stored RMS window and, for more than two inputs, the layouts the inputs can carry with the meter's layout
    chosen (the first one when the meter's is not among them). The stored values are the store's cached copy, so
    filling never waits for the settings file, and no layout lookup can keep the window from opening.
    [message thread] */
void fillSettingsWindow (SettingsWindow& window, KoluLoudnessSuiteAudioProcessor& processor);

} // namespace kolu
