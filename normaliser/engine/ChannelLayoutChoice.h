#pragma once

#include "presets/ChannelConfiguration.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <optional>

namespace kolu
{

/** The channel layout a file of numChannels channels is measured with, in this order of precedence: the
    owner's explicit choice, the layout the file itself declares, the layout stored in the settings under
    "ConfigurationFor<N>Channels", the default layout for that channel count (Mono, Stereo, L_R_C, L_R_Ls_Rs,
    L_R_C_Ls_Rs, L_R_C_Ls_Rs_LFE, L_R_C_Ls_Rs_Cs_LFE, L_R_C_Lss_Rss_LsR_RsR_LFE, L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
    L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR for 1 to 10 channels).

    std::runtime_error "<N> channels are not supported. No channel layout found." outside 1 to 10 channels;
    the settings' error for a stored name that names no layout; and an error naming both counts when a
    chosen or stored layout has another channel count than the file, which would make the meter read
    channels the file does not have. [any thread] */
ChannelConfigurationType chooseChannelLayout (int numChannels, std::optional<ChannelConfigurationType> ownerChoice,
                                              std::optional<ChannelConfigurationType> declaredByFile,
                                              LoudnessAnalyserPluginSettings& settings);

/** The settings key of the stored layout for a channel count. [any thread] */
juce::String getChannelLayoutSettingsKey (int numChannels);

} // namespace kolu
