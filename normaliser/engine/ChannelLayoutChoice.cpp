/*
 * Picks the channel layout a file of a given channel count is measured with. It takes the owner's
 * choice first, then the layout the file declares, then a layout name read from the settings. That
 * settings read falls back to a built-in default for the count. Every path ends in
 * checkedChannelCount, so a layout whose channel count differs from the file's is never returned;
 * it throws instead.
 */
#include "ChannelLayoutChoice.h"

#include <array>
#include <stdexcept>

namespace kolu
{

namespace
{
constexpr int maxSupportedChannels = 10;

// Indexed by channel count minus one, so 6 channels reads index 5, L_R_C_Ls_Rs_LFE; each entry's
// channel count must equal its index plus one, or the check below throws for the default itself.
constexpr std::array<ChannelConfigurationType, maxSupportedChannels> defaultLayouts{
    Mono,
    Stereo,
    L_R_C,
    L_R_Ls_Rs,
    L_R_C_Ls_Rs,
    L_R_C_Ls_Rs_LFE,
    L_R_C_Ls_Rs_Cs_LFE,
    L_R_C_Lss_Rss_LsR_RsR_LFE,
    L_R_C_Lss_Rss_LsR_RsR_tsL_tsR,
    L_R_C_Lss_Rss_LsR_RsR_LFE_tsL_tsR,
};

ChannelConfigurationType checkedChannelCount (ChannelConfigurationType type, int numChannels)
{
    // Counts the layout's own channel list, so the message can name both numbers.
    const auto layoutChannels = static_cast<int> (ChannelConfiguration (type).channels.size());
    if (layoutChannels != numChannels)
        throw std::runtime_error (
            "The channel layout " + ChannelConfiguration::GetStringFromChannelConfigurationType (type) + " has " +
            std::to_string (layoutChannels) + " channels, the file has " + std::to_string (numChannels) + ".");
    return type;
}
} // namespace

juce::String getChannelLayoutSettingsKey (int numChannels)
{
    return "ConfigurationFor" + juce::String (numChannels) + "Channels";
}

ChannelConfigurationType chooseChannelLayout (int numChannels, std::optional<ChannelConfigurationType> ownerChoice,
                                              std::optional<ChannelConfigurationType> declaredByFile,
                                              LoudnessAnalyserPluginSettings& settings)
{
    // Must come before the table lookup: 0 channels would index with 0 − 1 converted to size_t,
    // far past the array.
    if (numChannels < 1 || numChannels > maxSupportedChannels)
        throw std::runtime_error (std::to_string (numChannels) +
                                  " channels are not supported. No channel layout found.");

    if (ownerChoice.has_value())
        return checkedChannelCount (*ownerChoice, numChannels);
    if (declaredByFile.has_value())
        return checkedChannelCount (*declaredByFile, numChannels);

    const auto defaultLayout = defaultLayouts[static_cast<size_t> (numChannels - 1)];
    // The default's name is only the fallback when nothing is stored; a stored name is parsed back
    // and still counted, so a layout stored under this count's key with another channel count
    // throws.
    const auto stored =
        settings.ReadSetting (getChannelLayoutSettingsKey (numChannels),
                              ChannelConfiguration::GetStringFromChannelConfigurationType (defaultLayout));
    return checkedChannelCount (ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (stored.toStdString()),
                                numChannels);
}

} // namespace kolu
