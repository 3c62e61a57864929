#pragma once

#include "controls/HoverComboBox.h"
#include "controls/IncDecSlider.h"
#include "controls/TwoValueSlider.h"
#include "panels/BlurBackgroundComponent.h"
#include "presets/ChannelConfiguration.h"
#include "presets/MeterPreset.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <functional>

namespace kolu
{

/** The analyser's panel for meter settings: one preset (target, tolerances, limits, category, gating, units,
    filter), its custom alerts, the RMS window length and, for more than two inputs, the channel layout. "Save"
    writes an edited user preset back into the store, stores the alerts and the last preset name and hands the
    result to saveCallback; "Cancel" only closes. Factory presets keep their values; only their alerts change.

    The owner fills editedPreset, editedWarnings and presetName and calls SetAllSliders and SetAllComboBoxes before
    each showing; these show what was put in and never reload it from the store. Problems with the settings file
    (a preset another program removed meanwhile, a file that cannot be saved) go to reportProblem and leave the
    panel open with nothing half saved; none leaves a callback. [message thread] */
class SettingsWindow : public BlurBackgroundComponent, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    using SaveCallback = std::function<void (MeterPreset, WarningSettings, int, ChannelConfigurationType)>;

    /** Makes sure the user presets "User", "User 2" and "User 3" exist and lists every preset the plug-in can
        meter with. */
    SettingsWindow (SaveCallback saveCallbackToUse, LoudnessAnalyserPluginSettings& settingsToUse);
    ~SettingsWindow() override;

    void SetAllSliders();
    void SetAllComboBoxes();
    void setLabels();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    static constexpr int panelWidth = 640;
    static constexpr int panelHeight = 570;

    LoudnessAnalyserPluginSettings& settings;
    juce::Label titleLabel, customAlertsLabel, presetLabel;
    SaveCallback saveCallback;
    /** Shown to the user as a notice (the owner's question panel). */
    std::function<void (const juce::String&)> reportProblem;

    TwoValueSlider shortTermAlert{ true }, momentaryAlert{ true }, rmsAlert{ true }, truePeakAlert{ false };
    juce::Label minLabel, maxLabel;
    juce::Label rmsAlertLabel, momentaryAlertLabel, shortTermAlertLabel, truePeakAlertLabel;

    MeterPreset editedPreset;
    WarningSettings editedWarnings;
    juce::String presetName;

    HoverComboBox presetBox;
    juce::Label categoryLabel, gatingLabel, loudnessUnitLabel, filterLabel, fullScaleUnitLabel,
        channelConfigurationLabel;
    HoverComboBox categoryBox, gatingBox, loudnessUnitBox, filterBox, fullScaleUnitBox, channelConfigurationBox;
    juce::StringArray channelConfigurationStrings;

    IncDecSlider<float> targetSlider, upperLimitSlider, lowerLimitSlider, truePeakLimitSlider, shortTermLimitSlider;
    IncDecSlider<int> rmsWindowSlider;
    juce::Label targetCaption, upperLimitCaption, lowerLimitCaption, truePeakLimitCaption, shortTermLimitCaption,
        rmsWindowCaption;

    juce::TextButton saveButton{ "Save" }, cancelButton{ "Cancel" };
    juce::DrawablePath settingsIcon;
    juce::Path framePath;

    bool showChannelConfiguration = false;
    ChannelConfigurationType channelConfigurationType = Stereo;

private:
    void save();
    void writeUserPreset();
    void report (const juce::String& problem);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};

} // namespace kolu
