#pragma once

#include "SettingsPage.h"
#include "controls/HoverComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** The panel in the "Preset" tab button: every preset, factory then user, in one box, and a short summary of the
    current one. A pick loads the preset into the settings page. Message thread only. */
class PresetOverview : public juce::Component, public juce::ComboBox::Listener
{
public:
    /** Lists the presets and loads the last one used into the page. [message thread] */
    explicit PresetOverview (SettingsPage& page);
    ~PresetOverview() override;

    /** Shows the preset's name in the box and its summary. [message thread] */
    void updatePreset (MeterWarningPreset& preset);

    /** Target, tolerance limits, true-peak limit and, when there is one, the short-term limit, one a line. [any thread]
     */
    static juce::String summaryOf (MeterPreset preset);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    juce::Label summaryLabel;
    HoverComboBox presetBox;
    SettingsPage* settingsPage;

private:
    void fillBox();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetOverview)
};

} // namespace kolu
