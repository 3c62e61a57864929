#pragma once

#include "controls/HoverComboBox.h"
#include "controls/IncDecSlider.h"
#include "controls/TwoValueSlider.h"
#include "presets/ChannelConfiguration.h"
#include "presets/MeterPreset.h"
#include "settings/LoudnessAnalyserPluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kolu
{

/** The page behind the "Preset" tab: one preset with its alert bounds, edited in place. Every edit is stored at
    once (a user preset in "Presets", the alert bounds under the preset's name, the RMS window and the last
    preset) and then reported through presetModifiedCallback. A factory preset is shown locked, except for its
    alert bounds and the RMS window. Message thread only. */
class SettingsPage : public juce::Component,
                     public juce::ComboBox::Listener,
                     public TwoValueSlider::Listener,
                     public IncDecSliderListener
{
public:
    /** Adds "User", "User 2" and "User 3" to the store when missing. [message thread] */
    explicit SettingsPage (LoudnessAnalyserPluginSettings& store);
    ~SettingsPage() override;

    /** Shows the preset, stores it (unless it is the one already shown, unchanged) and then hands it to
        presetSetCallback; a load never reports itself as an edit. [message thread] */
    void SetPreset (MeterWarningPreset preset);

    /** Rewrites the captions of the number boxes with the unit shown in the full-scale unit box. [message thread] */
    void setLabels();

    /** Stores the page's state; std::runtime_error "Custom preset doesn't exists!" when the edited user preset
        is no longer in "Presets", before anything else is written. [message thread] */
    void SaveState();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (TwoValueSlider* slider) override;
    void incDecChanged (juce::Component* slider) override;

    LoudnessAnalyserPluginSettings& settingsStore;
    std::function<void (MeterWarningPreset)> presetSetCallback;
    std::function<void()> presetModifiedCallback;

    juce::Label customAlertsLabel;
    TwoValueSlider shortTermAlertSlider{ true };
    TwoValueSlider momentaryAlertSlider{ true };
    TwoValueSlider rmsAlertSlider{ true };
    TwoValueSlider truePeakAlertSlider{ false };
    juce::Label minLabel, maxLabel;
    juce::Label rmsAlertLabel, momentaryAlertLabel, shortTermAlertLabel, truePeakAlertLabel;

    MeterWarningPreset editedPreset;
    juce::String presetName;

    juce::Label categoryLabel, gatingLabel, loudnessUnitLabel, filterTypeLabel, fullScaleUnitLabel;
    HoverComboBox categoryBox, gatingBox, loudnessUnitBox, filterTypeBox, fullScaleUnitBox;
    juce::Label channelConfigurationLabel;
    HoverComboBox channelConfigurationBox;
    juce::StringArray channelConfigurationTypes;

    IncDecSlider<float> targetSlider, upperLimitSlider, lowerLimitSlider, truePeakLimitSlider, shortTermLimitSlider;
    IncDecSlider<int> rmsWindowSlider;
    juce::Label targetLabel, upperLimitLabel, lowerLimitLabel, truePeakLimitLabel, shortTermLimitLabel, rmsWindowLabel;

    juce::Path alertFrame;
    bool showChannelConfiguration = false;
    ChannelConfigurationType channelConfigurationType = Stereo;

private:
    void loadNumberBox (IncDecSlider<float>& slider, float value, float minimum, float maximum, bool locked);
    void loadAlertSlider (TwoValueSlider& slider, float minimum, float maximum, juce::Colour trackColour);
    void loadComboBox (juce::ComboBox& box, int value, bool locked);
    void handleEdit();

    bool loading = false; // controls report changes while a preset is loaded; they are not the user's edits
    bool hasPreset = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPage)
};

} // namespace kolu
