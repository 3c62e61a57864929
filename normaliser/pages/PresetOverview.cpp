/*
 * Fills one combo box with the factory presets, then with the user presets and their warnings read
 * from the store's JSON. It selects the preset last used and pushes each pick into the settings
 * page. The page holds the current preset's name, and the box compares against it, so re-picking
 * that preset, or the box's own asynchronous change notice, loads nothing. The label under the box
 * shows a text summary of the current preset's limits in its full-scale unit.
 */
#include "PresetOverview.h"

#include "look/Fonts.h"
#include "presets/PresetTexts.h"

#include <cmath>

namespace kolu
{

PresetOverview::PresetOverview (SettingsPage& page) : settingsPage (&page)
{
    addAndMakeVisible (summaryLabel);
    addAndMakeVisible (presetBox);
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xff59516e));
    presetBox.setJustificationType (juce::Justification::left);
    summaryLabel.setColour (juce::Label::textColourId, juce::Colour (0xff59516e));
    summaryLabel.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    summaryLabel.setFont (Fonts::OpenSans.withHeight (12.0f));
    summaryLabel.setJustificationType (juce::Justification::left);
    summaryLabel.setMinimumHorizontalScale (1.0f);

    fillBox();

    // Read back by the name the settings page now holds, which fillBox may just have set by
    // loading the last-used preset.
    auto current = settingsPage->settingsStore.GetMeterPreset (settingsPage->presetName);
    updatePreset (current);
}

PresetOverview::~PresetOverview() { presetBox.removeListener (this); }

void PresetOverview::fillBox()
{
    auto& store = settingsPage->settingsStore;
    const auto lastPreset = store.GetLastPresetName();

    // Factory presets in the store's name order, then the user presets in stored order, each with the first
    // warning settings stored under its name.
    std::vector<MeterWarningPreset> presets;
    for (auto& [name, preset] : MeterPreset::GetFactoryPresets())
        presets.push_back ({ preset, {} });
    // Text that is not a JSON array adds no user presets rather than failing.
    const auto storedPresets = juce::JSON::parse (store.ReadSetting ("Presets"));
    if (auto* stored = storedPresets.getArray())
        for (auto& entry : *stored)
            presets.push_back ({ store.getPresetFromJson (entry), {} });
    const auto warnings = juce::JSON::parse (store.ReadSetting ("Warnings"));
    for (auto& preset : presets)
        if (auto* entries = warnings.getArray())
            for (auto& entry : *entries)
                if (entry.getProperty ("Name", {}).toString() == juce::String (preset.preset.Name))
                {
                    preset.warnings = store.getWarningSettingsFromJson (entry);
                    break;
                }

    juce::StringArray names;
    for (auto& preset : presets)
    {
        names.add (preset.preset.Name);
        // Matching the last-used name loads that preset into the page. Its asynchronous change
        // notice arrives once presetName already matches, so it does nothing.
        if (juce::String (preset.preset.Name) == lastPreset)
        {
            presetBox.setText (lastPreset, juce::sendNotificationAsync);
            settingsPage->SetPreset (preset);
        }
    }
    // Item ids start at 1 and follow the order built above.
    presetBox.addItemList (names, 1);
    presetBox.setVisible (true);
    presetBox.setTooltip ("Select preset from list");
    presetBox.addListener (this);
}

void PresetOverview::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetBox)
        return;
    // Picking the preset shown loads nothing.
    const auto name = presetBox.getText();
    if (name == settingsPage->presetName)
        return;
    auto preset = settingsPage->settingsStore.GetMeterPreset (name);
    settingsPage->SetPreset (preset);
    updatePreset (preset);
}

void PresetOverview::updatePreset (MeterWarningPreset& preset)
{
    // By the time this asynchronous notice arrives, the page already holds this name, so
    // comboBoxChanged returns early.
    presetBox.setText (preset.preset.Name, juce::sendNotificationAsync);
    summaryLabel.setText (summaryOf (preset.preset), juce::sendNotification);
    repaint();
}

juce::String PresetOverview::summaryOf (MeterPreset preset)
{
    // Every loudness line carries the preset's full-scale unit; true peak is always shown in dbTP.
    const auto unit = " " + getFullScaleLoudnessUnit (preset);
    const auto number = [] (float value) { return juce::String (value, 1); };
    auto summary = "Target: " + number (preset.TargetIntegratedLoudness) + unit +
                   "\nUpper Limit: " + number (preset.UpperIntegratedLoudnessToleranceLimit) + unit +
                   "\nLower Limit: " + number (preset.LowerIntegratedLoudnessToleranceLimit) + unit +
                   "\nTP Limit: " + number (preset.MaxTruePeak) + " dbTP";
    // An infinite short-term limit, which the default user presets have, means there is none, so
    // its line is left out.
    if (std::isfinite (preset.ShortTermLoudnessLimit))
        summary += "\nMax Short Term: " + number (preset.ShortTermLoudnessLimit) + unit;
    return summary;
}

void PresetOverview::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }

void PresetOverview::resized()
{
    // The box is 25 px high with a 10 px margin, and the summary takes the rest of the height
    // below it.
    presetBox.setBounds (10, 10, getWidth() - 20, 25);
    const auto top = presetBox.getBottom();
    summaryLabel.setBounds (10, top, getWidth() - 20, getHeight() - top);
}

} // namespace kolu
