/*
 * Works out the channel layout the meter uses and fills the settings window from the processor
 * before it is shown. meterLayoutFor tries the processor's choice, then the cached stored layout,
 * then the input count's default, catching exceptions so each step can fall through to the next.
 * fillSettingsWindow copies the current preset and warnings, refreshes the window's controls and,
 * for more than two inputs, rebuilds the layout box around meterLayoutFor's answer.
 */
#include "editor/SettingsWindowFilling.h"

#include <algorithm>

namespace kolu
{

namespace
{
// True only when the layouts listed for this input count include type, so a stored layout the
// current inputs cannot carry is rejected.
bool carries (int numInputs, ChannelConfigurationType type)
{
    const auto layouts = ChannelConfiguration::GetAllConfigurations (numInputs);
    return std::find (layouts.begin(), layouts.end(), type) != layouts.end();
}
} // namespace

std::optional<ChannelConfigurationType> meterLayoutFor (KoluLoudnessSuiteAudioProcessor& processor)
{
    if (const auto chosen = processor.getCurrentChannelConfiguration())
        return chosen;

    const int numInputs = std::max (1, processor.getTotalNumInputChannels());
    try
    {
        // The store's last reading: the window never waits for the settings file to read it.
        const auto stored = processor.settings.getCachedLastChannelConfiguration (numInputs);
        if (carries (numInputs, stored))
            return stored;
    }
    catch (const std::exception&)
    {
    }
    // A failed cache read or a stored layout that is not listed ends up here; if the default
    // lookup throws as well, the caller gets no layout instead of an exception.
    try
    {
        return LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (numInputs);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

void fillSettingsWindow (SettingsWindow& window, KoluLoudnessSuiteAudioProcessor& processor)
{
    const auto current = processor.getCurrentPreset();
    window.presetName = juce::String (current.preset.Name);
    window.editedPreset = current.preset;
    window.editedWarnings = current.warnings;
    window.SetAllSliders();
    window.SetAllComboBoxes();
    window.rmsWindowSlider.setValue (processor.settings.getCachedSettings()->rmsWindowLengthMs);

    const int numInputs = processor.getTotalNumInputChannels();
    const auto layout = meterLayoutFor (processor);
    // Reset first, so a window refilled for two or fewer inputs hides the layout box.
    window.showChannelConfiguration = false;
    if (numInputs > 2)
    {
        // Both lists are rebuilt together so that item i of the box and
        // channelConfigurationStrings[i] always name the same layout.
        window.channelConfigurationBox.clear (juce::dontSendNotification);
        window.channelConfigurationStrings.clear();
        int chosenIndex = 0;
        for (const auto type : ChannelConfiguration::GetAllConfigurations (numInputs))
        {
            // A layout with no display text goes into neither list, which keeps the two lists
            // index-aligned.
            const auto text = ChannelConfiguration::AllChannelConfigurations.find (type);
            if (text == ChannelConfiguration::AllChannelConfigurations.end())
                continue;
            // Checked before the add, so size() is the new entry's index: with layouts A, B, C and
            // layout B, chosenIndex becomes 1. It stays 0 when the layout is absent or none was
            // found.
            if (layout == type)
                chosenIndex = window.channelConfigurationStrings.size();
            window.channelConfigurationStrings.add (ChannelConfiguration::GetStringFromChannelConfigurationType (type));
            window.channelConfigurationBox.addItem (juce::String (text->second),
                                                    window.channelConfigurationBox.getNumItems() + 1);
        }
        if (!window.channelConfigurationStrings.isEmpty())
        {
            window.channelConfigurationBox.setTooltip ("Channel Configuration");
            window.channelConfigurationBox.setSelectedItemIndex (chosenIndex, juce::dontSendNotification);
            window.channelConfigurationType = ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (
                window.channelConfigurationStrings[chosenIndex].toStdString());
            window.showChannelConfiguration = true;
        }
    }
    else if (numInputs == 2)
        window.channelConfigurationType = Stereo;
    else if (numInputs == 1)
        window.channelConfigurationType = Mono;
    window.resized();
}

} // namespace kolu
