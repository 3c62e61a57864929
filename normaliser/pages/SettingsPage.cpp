/*
 * Edits one preset at a time with five combo boxes for its categorical settings, number boxes for
 * its loudness and true-peak limits, an RMS window box and four alert sliders for its warnings.
 * SetPreset copies a preset into editedPreset and into every control while the loading flag is
 * raised, so the controls' own change reports are ignored. It then stores the preset unless it is
 * the one already shown, and tells the owner through presetSetCallback. After that, each user edit
 * runs handleEdit, which reads the controls back into editedPreset, writes it to the settings
 * store through SaveState and calls presetModifiedCallback. resized places the controls on a fixed
 * grid around the centre and builds the frame that paint draws round the alerts.
 */
#include "SettingsPage.h"

#include "look/Fonts.h"
#include "presets/PresetTexts.h"

#include <limits>
#include <stdexcept>

namespace kolu
{
namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
// Three user slots; the constructor creates any the store lacks, using the defaultUserPreset
// values.
const char* const userPresetNames[] = { "User", "User 2", "User 3" };

// A user preset starts with a target of -23, a ±0.5 tolerance window, a true-peak limit of -1 and
// an infinite short-term limit, meaning none.
MeterPreset defaultUserPreset (const juce::String& name)
{
    MeterPreset preset;
    preset.Name = name.toStdString();
    preset.IsFactoryPreset = false;
    preset.Category = 4;
    preset.IntegratedGatingType = 1;
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.5f;
    preset.LowerIntegratedLoudnessToleranceLimit = -23.5f;
    preset.MaxTruePeak = -1.0f;
    preset.ShortTermLoudnessLimit = infinity;
    preset.FullScaleLoudnessUnit = 0;
    preset.LoudnessUnit = 0;
    preset.FilterType = 0;
    preset.UseDialogueGating = false;
    return preset;
}

// A limit of 0 or more means no limit.
float limitOrUnset (float value) { return value >= 0.0f ? infinity : value; }
// The ends of an alert slider's range mean no bound.
float maximumOrUnset (double value) { return value >= 0.0 ? infinity : (float) value; }
// Together with maximumOrUnset, this maps the alert range's ends to open bounds. A minimum at -100
// saves as -infinity and a maximum at 0 as infinity, while -40 stays -40.
float minimumOrUnset (double value) { return value <= -100.0 ? -infinity : (float) value; }

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setFont (Fonts::OpenSans);
    label.setJustificationType (juce::Justification::left);
    label.setText (text, juce::dontSendNotification);
}
} // namespace

// Missing user slots are created before any control exists, so that SaveState later finds each of
// them in the store under its name.
SettingsPage::SettingsPage (LoudnessAnalyserPluginSettings& store) : settingsStore (store)
{
    for (const auto* name : userPresetNames)
        if (!settingsStore.DoesPresetExist (name))
            settingsStore.SaveNewPreset (defaultUserPreset (name), WarningSettings{});

    customAlertsLabel.setText ("Custom Alerts", juce::dontSendNotification);
    addAndMakeVisible (customAlertsLabel);

    const auto fillBox = [this] (HoverComboBox& box, const juce::StringArray& items, const char* tooltip)
    {
        addAndMakeVisible (box);
        // Ids start at 1 because id 0 means no selection in a ComboBox. loadComboBox and
        // comboBoxChanged convert between ids and stored indices with ±1.
        box.addItemList (items, 1);
        box.setTooltip (tooltip);
        box.addListener (this);
    };
    fillBox (categoryBox, getPresetCategoryTexts(), "Category set for the preset");
    fillBox (gatingBox, getGatingTypeTexts(), "Gating to be used for integrated loudness calculation");
    fillBox (loudnessUnitBox, getLoudnessUnitTexts(), "Loudness Unit");
    fillBox (fullScaleUnitBox, getFullScaleLoudnessUnitTexts(), "Full Scale Loudness Unit");
    fillBox (filterTypeBox, getWeightingFilterTypeTexts(), "Filter type used");
    // Added hidden; resized gives it bounds only when showChannelConfiguration is set.
    addChildComponent (channelConfigurationBox);

    // The window changes only through "-" and "+", in steps of 100 ms.
    rmsWindowSlider.maximum = 10000;
    rmsWindowSlider.minimum = 100;
    rmsWindowSlider.step = 100;
    rmsWindowSlider.clampToRange = true;
    rmsWindowSlider.editor.setReadOnly (true);

    channelConfigurationLabel.setText ("Channel Configuration", juce::dontSendNotification);
    addAndMakeVisible (channelConfigurationLabel);

    // The stored window length is loaded only here. SetPreset leaves it as it is, and SaveState
    // writes it back on every save, whichever preset is shown.
    rmsWindowSlider.setValue (settingsStore.GetRMSWindowLength());

    for (auto* label :
         { &categoryLabel, &gatingLabel, &loudnessUnitLabel, &filterTypeLabel, &fullScaleUnitLabel, &minLabel,
           &maxLabel, &rmsAlertLabel, &momentaryAlertLabel, &shortTermAlertLabel, &truePeakAlertLabel, &targetLabel,
           &upperLimitLabel, &lowerLimitLabel, &truePeakLimitLabel, &shortTermLimitLabel, &rmsWindowLabel })
        addChildComponent (label);
    // Labels and alert sliders start hidden, and SetPreset makes them visible on the first load.
    for (auto* slider : { &shortTermAlertSlider, &momentaryAlertSlider, &rmsAlertSlider, &truePeakAlertSlider })
        addChildComponent (slider);

    setSize (640, 500);
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::loadNumberBox (IncDecSlider<float>& slider, float value, float minimum, float maximum, bool locked)
{
    // The bounds of this preset apply to its value, also on the first load.
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.step = 0.1f;
    slider.setValue (value);
    // A factory preset disables both step buttons and makes the editor read-only, so its numbers
    // can't be changed here.
    slider.plusButton.setEnabled (!locked);
    slider.minusButton.setEnabled (!locked);
    slider.editor.setReadOnly (locked);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

void SettingsPage::loadAlertSlider (TwoValueSlider& slider, float minimum, float maximum, juce::Colour trackColour)
{
    auto& inner = *slider.slider;
    // Alert levels live on a -100..0 scale. The slider holds values outside it, such as an unset
    // -infinity, to these ends, and SaveState turns the ends back into open bounds.
    inner.setRange (-100.0, 0.0);
    inner.setColour (juce::Slider::trackColourId, trackColour);
    if (inner.isTwoValue())
    {
        // The minimum first drops to the bottom because, without nudging, a new maximum is held at
        // or above the current minimum, so an old high minimum could block it. The real minimum is
        // set last and is held at or below the new maximum.
        inner.setMinValue (-100.0, juce::dontSendNotification, false);
        inner.setMaxValue (maximum, juce::dontSendNotification, false);
        inner.setMinValue (minimum, juce::dontSendNotification, false);
    }
    else
    {
        // A one-value slider keeps only the maximum, and the minimum passed is not used.
        inner.setValue (maximum, juce::dontSendNotification);
    }
    // One report, at once and whether or not a value moved, so that the boxes always show the loaded bounds;
    // the page ignores it while loading.
    slider.sliderValueChanged (&inner);
    slider.addListener (this);
    slider.setVisible (true);
}

void SettingsPage::loadComboBox (juce::ComboBox& box, int value, bool locked)
{
    // Stored index 0 selects item id 1. An index of -1 selects id 0, which shows no selection.
    box.setSelectedId (value + 1, juce::dontSendNotification);
    // Locking disables every item, so a factory preset's box can be opened but no other choice can
    // be taken.
    for (int i = 0; i < box.getNumItems(); ++i)
        box.setItemEnabled (box.getItemId (i), !locked);
}

void SettingsPage::SetPreset (MeterWarningPreset p)
{
    // Reloading what is shown, unchanged, stores nothing; any other load is stored once, as a whole, before the
    // owner hears of it, so that an analysis started from presetSetCallback measures with this preset.
    const bool unchanged = hasPreset && p == editedPreset && juce::String (p.preset.Name) == presetName;
    presetName = p.preset.Name;
    editedPreset = p;
    hasPreset = true;

    {
        // The flag is restored when this block ends, so resized and presetSetCallback below run
        // with edits live again, while SaveState still runs silently.
        const juce::ScopedValueSetter<bool> silent (loading, true);
        const bool locked = p.preset.IsFactoryPreset;
        loadNumberBox (targetSlider, p.preset.TargetIntegratedLoudness, -infinity, infinity, locked);
        loadNumberBox (upperLimitSlider, p.preset.UpperIntegratedLoudnessToleranceLimit, -infinity, infinity, locked);
        loadNumberBox (lowerLimitSlider, p.preset.LowerIntegratedLoudnessToleranceLimit, -infinity, infinity, locked);
        // True-peak and short-term limits may not go above 0, and SaveState treats 0 as no limit.
        loadNumberBox (truePeakLimitSlider, p.preset.MaxTruePeak, -infinity, 0.0f, locked);
        loadNumberBox (shortTermLimitSlider, p.preset.ShortTermLoudnessLimit, -infinity, 0.0f, locked);
        // The window's value is not reloaded from the preset; only its step, clamping and listener
        // are set again.
        rmsWindowSlider.step = 100;
        rmsWindowSlider.clampToRange = true;
        rmsWindowSlider.addListener (this);
        addAndMakeVisible (rmsWindowSlider);

        setLabels();
        minLabel.setText ("MIN", juce::dontSendNotification);
        maxLabel.setText ("MAX", juce::dontSendNotification);
        minLabel.setVisible (true);
        maxLabel.setVisible (true);

        const auto& w = p.warnings;
        loadAlertSlider (rmsAlertSlider, w.MinRMS, w.MaxRMS, juce::Colour (0xffac80ce));
        loadAlertSlider (momentaryAlertSlider, w.MinMomentaryLoudness, w.MaxMomentaryLoudness,
                         juce::Colour (0xffbfed6d));
        loadAlertSlider (shortTermAlertSlider, w.MinShortTermLoudness, w.MaxShortTermLoudness,
                         juce::Colour (0xff00e87c));
        // The true-peak alert has no lower bound, so -infinity is passed as its minimum.
        loadAlertSlider (truePeakAlertSlider, -infinity, w.MaxTruePeak, juce::Colour (0xff00d0ce));
        styleCaption (rmsAlertLabel, "RMS");
        styleCaption (momentaryAlertLabel, "Momentary");
        styleCaption (shortTermAlertLabel, "Short Term");
        styleCaption (truePeakAlertLabel, "Max True Peak");

        styleCaption (categoryLabel, "Preset Category");
        styleCaption (gatingLabel, "Integrated Gating Type");
        styleCaption (loudnessUnitLabel, "Loudness Units");
        styleCaption (filterTypeLabel, "Filter");
        styleCaption (fullScaleUnitLabel, "Full Scale Loudness Unit");
        loadComboBox (categoryBox, p.preset.Category, locked);
        loadComboBox (gatingBox, p.preset.IntegratedGatingType, locked);
        loadComboBox (loudnessUnitBox, p.preset.LoudnessUnit, locked);
        loadComboBox (filterTypeBox, p.preset.FilterType, locked);
        loadComboBox (fullScaleUnitBox, p.preset.FullScaleLoudnessUnit, locked);
        // Called again now that fullScaleUnitBox shows the loaded unit; the first call used the
        // unit of the preset shown before.
        setLabels();

        for (auto* label : { &rmsAlertLabel, &momentaryAlertLabel, &shortTermAlertLabel, &truePeakAlertLabel,
                             &categoryLabel, &gatingLabel, &loudnessUnitLabel, &filterTypeLabel, &fullScaleUnitLabel })
            label->setVisible (true);

        // Saved while the loading flag is still raised, so edit reports set off during the save
        // end in handleEdit without saving again.
        if (!unchanged)
            SaveState();
    }
    resized();
    presetSetCallback (p);
}

void SettingsPage::setLabels()
{
    // Captions take the unit from the box's shown text, so they change as soon as a new unit is
    // picked.
    const auto unit = fullScaleUnitBox.getText();
    styleCaption (targetLabel, "Target Integrated\nLoudness (" + unit + ")");
    styleCaption (upperLimitLabel, "Upper Integrated Loudness\nTolerance Limit (" + unit + ")");
    styleCaption (lowerLimitLabel, "Lower Integrated Loudness\nTolerance Limit (" + unit + ")");
    styleCaption (truePeakLimitLabel, "True Peak Limit (dbTP)");
    styleCaption (shortTermLimitLabel, "Short Term Limit (" + unit + ")");
    styleCaption (rmsWindowLabel, "RMS Window Length (ms)");
    for (auto* label : { &targetLabel, &upperLimitLabel, &lowerLimitLabel, &truePeakLimitLabel, &shortTermLimitLabel,
                         &rmsWindowLabel })
        label->setVisible (true);
}

void SettingsPage::handleEdit()
{
    // Change reports raised while SetPreset fills the controls end here, so loading neither saves
    // nor marks the preset as modified.
    if (loading)
        return;
    SaveState();
    presetModifiedCallback();
}

void SettingsPage::comboBoxChanged (juce::ComboBox* box)
{
    if (loading)
        return;
    // Item ids are indices plus one. With nothing selected the id is 0, and the stored value
    // becomes -1.
    const auto value = box->getSelectedId() - 1;
    auto& preset = editedPreset.preset;
    if (box == &categoryBox)
        preset.Category = value;
    else if (box == &gatingBox)
        preset.IntegratedGatingType = value;
    else if (box == &loudnessUnitBox)
        preset.LoudnessUnit = value;
    else if (box == &filterTypeBox)
        preset.FilterType = value;
    else if (box == &fullScaleUnitBox)
    {
        preset.FullScaleLoudnessUnit = value;
        setLabels();
    }
    else if (box == &channelConfigurationBox)
    {
        // An index outside the list gives an empty type string instead of reading past the array.
        const auto typeString = juce::isPositiveAndBelow (value, channelConfigurationTypes.size())
                                    ? channelConfigurationTypes[value]
                                    : juce::String();
        channelConfigurationType =
            ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (typeString.toStdString());
    }
    handleEdit();
}

void SettingsPage::sliderValueChanged (TwoValueSlider*) { handleEdit(); }

void SettingsPage::incDecChanged (juce::Component*) { handleEdit(); }

void SettingsPage::SaveState()
{
    // A number being typed is committed by its editor's focus loss, which reports as an edit of its own.
    juce::Component::unfocusAllComponents();

    auto& preset = editedPreset.preset;
    // Factory presets keep their stored numbers. For them, only the alert settings, the window
    // length and the last-preset name are written below.
    if (!preset.IsFactoryPreset)
    {
        preset.TargetIntegratedLoudness = targetSlider.value;
        // Keeps the target strictly inside the tolerance window. With a target of -23 and an upper
        // limit of -23, the upper box is moved to -22.9 and that moved value is stored.
        if (preset.TargetIntegratedLoudness >= upperLimitSlider.value)
            upperLimitSlider.setValue ((float) ((double) preset.TargetIntegratedLoudness + 0.1));
        preset.UpperIntegratedLoudnessToleranceLimit = upperLimitSlider.value;
        if (preset.TargetIntegratedLoudness <= lowerLimitSlider.value)
            lowerLimitSlider.setValue ((float) ((double) preset.TargetIntegratedLoudness - 0.1));
        preset.LowerIntegratedLoudnessToleranceLimit = lowerLimitSlider.value;
        // Here a 0 in either box becomes infinity in the stored preset.
        preset.MaxTruePeak = limitOrUnset (truePeakLimitSlider.value);
        preset.ShortTermLoudnessLimit = limitOrUnset (shortTermLimitSlider.value);

        const auto toStore = preset;
        settingsStore.WriteSettings (
            [this, &toStore] (juce::PropertySet& settings)
            {
                // The "Presets" setting is a JSON array. The entry whose Name matches presetName
                // is overwritten in place, and the whole array is written back as text.
                auto presets = juce::JSON::parse (settings.getValue ("Presets"));
                juce::DynamicObject* stored = nullptr;
                if (auto* entries = presets.getArray())
                    for (auto& entry : *entries)
                        if (auto* object = entry.getDynamicObject();
                            object != nullptr && object->getProperty ("Name").toString() == presetName)
                        {
                            stored = object;
                            break;
                        }
                // A user preset missing from the array throws instead of being added.
                if (stored == nullptr)
                    throw std::runtime_error ("Custom preset doesn't exists!");
                settingsStore.setMeterPresetOnDynamicObject (stored, toStore);
                settings.setValue ("Presets", juce::JSON::toString (presets));
            });
    }

    auto& w = editedPreset.warnings;
    // Alert bounds are read for every preset, factory ones included, with the slider ends mapped
    // to open bounds.
    w.MaxShortTermLoudness = maximumOrUnset (shortTermAlertSlider.slider->getMaxValue());
    w.MinShortTermLoudness = minimumOrUnset (shortTermAlertSlider.slider->getMinValue());
    w.MaxMomentaryLoudness = maximumOrUnset (momentaryAlertSlider.slider->getMaxValue());
    w.MinMomentaryLoudness = minimumOrUnset (momentaryAlertSlider.slider->getMinValue());
    w.MaxRMS = maximumOrUnset (rmsAlertSlider.slider->getMaxValue());
    w.MinRMS = minimumOrUnset (rmsAlertSlider.slider->getMinValue());
    // The true-peak alert has only an upper bound, read from the slider's single value.
    w.MaxTruePeak = maximumOrUnset (truePeakAlertSlider.slider->getValue());

    const auto window = rmsWindowSlider.value;
    settingsStore.WriteSettings ([window] (juce::PropertySet& settings)
                                 { settings.setValue ("RmsWindowLength", window); });
    // Warnings are stored under presetName, and that preset is marked as the last one, which
    // PresetOverview selects when it is next built.
    settingsStore.UpdateWarningSetting (presetName, w);
    settingsStore.SaveAsLastPreset (presetName);
}

void SettingsPage::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff59516e));
    // alertFrame is built by resized; until then it is empty and nothing is drawn.
    g.strokePath (alertFrame, juce::PathStrokeType (1.0f));
}

void SettingsPage::resized()
{
    const auto cx = getWidth() / 2;
    const auto cy = getHeight() / 2;
    // Each control sits in a 150 px column, with a caption 30 px high and the control 30 px below
    // it and 10 px narrower. On a 640 × 500 page cx is 320, so the top row's columns start at 20,
    // 170, 320 and 470.
    const auto place = [] (juce::Component& caption, juce::Component& box, int x, int captionY)
    {
        caption.setBounds (x, captionY, 150, 30);
        box.setBounds (x, captionY + 30, 140, 30);
    };

    place (categoryLabel, categoryBox, cx - 300, cy - 255);
    place (gatingLabel, gatingBox, cx - 150, cy - 255);
    place (filterTypeLabel, filterTypeBox, cx, cy - 255);
    place (fullScaleUnitLabel, fullScaleUnitBox, cx + 150, cy - 255);

    place (loudnessUnitLabel, loudnessUnitBox, cx - 300, cy - 185);
    place (targetLabel, targetSlider, cx - 150, cy - 185);
    place (upperLimitLabel, upperLimitSlider, cx, cy - 185);
    place (lowerLimitLabel, lowerLimitSlider, cx + 150, cy - 185);

    // Without the channel configuration box, the row holds three columns 450 px wide, so it starts
    // 75 px further right to stay centred.
    const auto x0 = showChannelConfiguration ? cx - 300 : cx - 225;
    place (truePeakLimitLabel, truePeakLimitSlider, x0, cy - 115);
    place (shortTermLimitLabel, shortTermLimitSlider, x0 + 150, cy - 115);
    place (rmsWindowLabel, rmsWindowSlider, x0 + 300, cy - 115);
    if (showChannelConfiguration)
        place (channelConfigurationLabel, channelConfigurationBox, x0 + 450, cy - 115);
    else
    {
        channelConfigurationLabel.setBounds ({});
        channelConfigurationBox.setBounds ({});
    }
    truePeakLimitLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd92343));
    shortTermLimitLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd92343));
    rmsWindowLabel.setColour (juce::Label::textColourId, juce::Colour (0xffac80ce));

    const auto x = cx - 300;
    customAlertsLabel.setBounds (x, cy - 45, 600, 30);
    customAlertsLabel.setFont (Fonts::OpenSansBold.withHeight (20.0f));
    customAlertsLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffe151));
    customAlertsLabel.setJustificationType (juce::Justification::centredTop);
    // g is the bottom of the alerts title. Captions sit at g and sliders run from g + 30 to g +
    // 180, with MAX by their top and MIN by their foot.
    const auto g = customAlertsLabel.getBottom();
    const auto k = g + 30;
    maxLabel.setBounds (x + 43, k, 50, 30);
    minLabel.setBounds (x + 43, g + 150, 50, 30);
    const auto column = [g, k] (juce::Component& caption, juce::Component& slider, int columnX)
    {
        caption.setBounds (columnX, g, 100, 30);
        slider.setBounds (columnX, k, 100, 150);
    };
    // Alert columns are 120 px apart, from x + 93 to x + 453.
    column (shortTermAlertLabel, shortTermAlertSlider, x + 93);
    column (momentaryAlertLabel, momentaryAlertSlider, x + 213);
    column (rmsAlertLabel, rmsAlertSlider, x + 333);
    column (truePeakAlertLabel, truePeakAlertSlider, x + 453);

    // The gap in the top line leaves room for the title.
    const auto m = (float) (customAlertsLabel.getY() + customAlertsLabel.getHeight() - 20);
    const auto left = (float) x;
    const auto bottom = (float) (g + 190);
    alertFrame.clear();
    alertFrame.startNewSubPath (left, m);
    alertFrame.lineTo (left + 240.0f, m);
    alertFrame.startNewSubPath (left + 360.0f, m);
    alertFrame.lineTo (left + 600.0f, m);
    alertFrame.startNewSubPath (left, m);
    alertFrame.lineTo (left, bottom);
    alertFrame.lineTo (left + 600.0f, bottom);
    alertFrame.lineTo (left + 600.0f, m);
    // Repaints because the frame path has just been rebuilt.
    repaint();
}

} // namespace kolu
