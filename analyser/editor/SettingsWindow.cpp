/*
 * A panel drawn over the window for editing a meter preset and its alert limits, then saving them.
 * Choosing an entry in presetBox copies that preset from the settings store's cached reading into
 * editedPreset and editedWarnings. SetAllSliders and SetAllComboBoxes then put those values into
 * the controls, while the other boxes write straight into editedPreset as they change. Saving
 * takes any text still being typed, reads the controls back, writes the preset only when it is not
 * a factory preset, stores the alerts and the last preset name, and hands everything to the save
 * callback. A std::exception from a framework callback goes to report instead of escaping.
 */
#include "editor/SettingsWindow.h"

#include "editor/PresetSelectorText.h"

#include "icons/Icons.h"
#include "look/Fonts.h"
#include "look/HousePalette.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kolu
{

namespace
{
// An unset limit is held as infinity: positive for maxima, negative for minima. The controls show
// it as the end of their range.
constexpr float infinity = std::numeric_limits<float>::infinity();
// The floor of every alert slider. A minimum thumb resting here reads back as no minimum (see
// alertMinimum).
constexpr double alertBottom = -100.0;

const juce::Colour limitCaptionColour{ 0xffd92343 };

// Item IDs start at 1, so item i has ID i + 1. SetAllComboBoxes and comboBoxChanged rely on this
// offset to turn field values into IDs and back.
void fillBox (juce::ComboBox& box, const juce::StringArray& items, const juce::String& tooltip)
{
    box.addItemList (items, 1);
    box.setTooltip (tooltip);
}

// Puts a stored pair of limits onto a slider whose range is -100 to 0. An infinite maximum shows
// as 0 and an infinite minimum as -100. Finite values are clamped, so a maximum of -5 with a
// minimum of -150 shows as -5 and -100. With twoValues false (true peak) the minimum thumb is
// never set.
void setUpAlert (TwoValueSlider& alert, bool twoValues, float maximum, float minimum, juce::Colour track)
{
    alert.slider->setRange (alertBottom, 0.0, 0.0);
    // The thumbs do not pass each other: the lower one goes to the bottom first, so the upper one can go anywhere.
    if (twoValues)
        alert.slider->setMinValue (alertBottom, juce::sendNotificationAsync, false);
    alert.setMax (std::isinf (maximum) ? 0.0f : juce::jlimit (-100.0f, 0.0f, maximum));
    if (twoValues)
        alert.slider->setMinValue (
            std::isinf (minimum) ? alertBottom : juce::jlimit (alertBottom, 0.0, static_cast<double> (minimum)),
            juce::sendNotificationAsync, false);
    alert.slider->setColour (juce::Slider::trackColourId, track);
}

// A thumb at 0 or above reads back as no maximum: -3.2 stays -3.2, but 0 gives +infinity. A limit
// of exactly 0 therefore cannot be stored; it turns into none.
float alertMaximum (const TwoValueSlider& alert, bool twoValues)
{
    const auto value = static_cast<float> (twoValues ? alert.slider->getMaxValue() : alert.slider->getValue());
    return value < 0.0f ? value : infinity;
}

// The reverse of setUpAlert for minima: only a thumb above -100 gives a limit, and -100 itself
// gives -infinity.
float alertMinimum (const TwoValueSlider& alert)
{
    const auto value = alert.slider->getMinValue();
    return value > alertBottom ? static_cast<float> (value) : -infinity;
}

// The values a user preset gets when the store lacks it: a -23 integrated target with a tolerance
// of 0.5 either side, a true peak maximum of -1, and no short-term limit.
MeterPreset newUserPreset (const juce::String& name)
{
    MeterPreset preset;
    preset.Name = name.toStdString();
    preset.IsFactoryPreset = false;
    preset.Category = user;
    preset.IntegratedGatingType = relativeGate10;
    preset.TargetIntegratedLoudness = -23.0f;
    preset.UpperIntegratedLoudnessToleranceLimit = -22.5f;
    preset.LowerIntegratedLoudnessToleranceLimit = -23.5f;
    preset.MaxTruePeak = -1.0f;
    preset.ShortTermLoudnessLimit = infinity;
    preset.FullScaleLoudnessUnit = lufs;
    preset.LoudnessUnit = lufs;
    preset.FilterType = kWeighting;
    preset.UseDialogueGating = false;
    return preset;
}

void setUpCaption (juce::Label& label)
{
    label.setFont (Fonts::OpenSans.withHeight (14.0f));
    label.setJustificationType (juce::Justification::bottomLeft);
    label.setColour (juce::Label::textColourId, HousePalette::mainText);
}
} // namespace

SettingsWindow::SettingsWindow (SaveCallback saveCallbackToUse, LoudnessAnalyserPluginSettings& settingsToUse)
    : settings (settingsToUse), saveCallback (std::move (saveCallbackToUse))
{
    // No short-term limit until a preset is chosen; every other field keeps the default of
    // MeterPreset.
    editedPreset.ShortTermLoudnessLimit = infinity;

    titleLabel.setText ("METER SETTINGS", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, HousePalette::mainText);
    customAlertsLabel.setText ("Custom Alerts", juce::dontSendNotification);
    customAlertsLabel.setColour (juce::Label::textColourId, HousePalette::yellow);
    presetLabel.setText ("PRESET", juce::dontSendNotification);
    minLabel.setText ("MIN", juce::dontSendNotification);
    maxLabel.setText ("MAX", juce::dontSendNotification);
    rmsAlertLabel.setText ("RMS", juce::dontSendNotification);
    momentaryAlertLabel.setText ("Momentary", juce::dontSendNotification);
    shortTermAlertLabel.setText ("Short Term", juce::dontSendNotification);
    truePeakAlertLabel.setText ("Max True Peak", juce::dontSendNotification);
    channelConfigurationLabel.setText ("Channel Configuration", juce::dontSendNotification);

    // The three user presets are there to be edited; a store that cannot save them still opens the panel. The
    // store's last reading says which are missing, so a panel whose presets exist never waits for the file, and a
    // file found held is not waited for again.
    for (const auto* name : { "User", "User 2", "User 3" })
    {
        try
        {
            // Only a preset missing from the cached reading is written.
            if (!settings.findCachedPreset (name).has_value())
                settings.SaveNewPreset (newUserPreset (name), WarningSettings());
        }
        catch (const LoudnessAnalyserPluginSettings::FileHeld&)
        {
            // A held file ends the loop, so the remaining names are not tried. Any other failure
            // skips only the current name and goes on to the next.
            break;
        }
        catch (const std::exception&)
        {
        }
    }

    try
    {
        // If the names cannot be read, the box stays empty but the panel still opens; no preset
        // can then be chosen from it.
        presetBox.addItemList (selectablePresetNames (settings), 1);
    }
    catch (const std::exception&)
    {
    }
    presetBox.setTooltip ("List of available presets");

    // Each list's order must follow the numbering of the field it edits, because SetAllComboBoxes
    // selects item value + 1 and comboBoxChanged stores ID - 1.
    fillBox (categoryBox, { "BROADCASTING", "VIDEO", "GAMING", "ONLINE", "USER", "MUSIC" },
             "Category set for the preset");
    fillBox (gatingBox, { "RELATIVE GATE 8", "RELATIVE GATE 10", "RELATIVE GATE DISABLED", "ALL GATING DISABLED" },
             "Gating to be used for integrated loudness calculation");
    fillBox (loudnessUnitBox, { "LU", "LK", "DBLEQM" }, "Loudness Unit");
    fillBox (fullScaleUnitBox, { "LUFS", "LKFS", "DBFSLEQM" }, "Full Scale Loudness Unit");
    fillBox (filterBox, { "BS1770", "LEQM" }, "Filter type used");

    // All six report to comboBoxChanged. channelConfigurationBox also listens but starts hidden;
    // resized shows it only when showChannelConfiguration is set.
    for (auto* box : { &presetBox, &categoryBox, &gatingBox, &loudnessUnitBox, &fullScaleUnitBox, &filterBox })
    {
        box->addListener (this);
        addAndMakeVisible (box);
    }
    addChildComponent (channelConfigurationBox);
    addChildComponent (channelConfigurationLabel);
    channelConfigurationBox.addListener (this);

    for (auto* label : { &titleLabel, &customAlertsLabel, &presetLabel, &minLabel, &maxLabel, &rmsAlertLabel,
                         &momentaryAlertLabel, &shortTermAlertLabel, &truePeakAlertLabel, &categoryLabel, &gatingLabel,
                         &loudnessUnitLabel, &filterLabel, &fullScaleUnitLabel })
        addAndMakeVisible (label);
    // Captions and number boxes start hidden; SetAllSliders makes them visible once it has values
    // for them.
    for (auto* caption : { &targetCaption, &upperLimitCaption, &lowerLimitCaption, &truePeakLimitCaption,
                           &shortTermLimitCaption, &rmsWindowCaption })
    {
        setUpCaption (*caption);
        addChildComponent (caption);
    }
    truePeakLimitCaption.setColour (juce::Label::textColourId, limitCaptionColour);
    shortTermLimitCaption.setColour (juce::Label::textColourId, limitCaptionColour);
    rmsWindowCaption.setColour (juce::Label::textColourId, HousePalette::rmsBright);

    for (auto* slider :
         { &targetSlider, &upperLimitSlider, &lowerLimitSlider, &truePeakLimitSlider, &shortTermLimitSlider })
        addChildComponent (slider);
    addChildComponent (rmsWindowSlider);
    // Typing into the RMS window length is turned off.
    rmsWindowSlider.editor.setReadOnly (true);

    for (auto* alert : { &shortTermAlert, &momentaryAlert, &rmsAlert, &truePeakAlert })
        addAndMakeVisible (alert);

    saveButton.setTooltip ("Saving will reset the graphs and integrated loudness reading");
    for (auto* button : { &saveButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    settingsIcon.setPath (Icons::getPath (Icons::Icon::settings));
    settingsIcon.setFill (juce::Colour (0xffe0dfe4));
    addAndMakeVisible (settingsIcon);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::SetAllSliders()
{
    const bool editable = !editedPreset.IsFactoryPreset;
    struct Box
    {
        IncDecSlider<float>& slider;
        float value;
        float maximum;
    };
    // Target and tolerance limits have no bound above or below. True peak and short term top out
    // at 0, the value that save reads back as no limit.
    for (const auto& box : { Box{ targetSlider, editedPreset.TargetIntegratedLoudness, infinity },
                             Box{ upperLimitSlider, editedPreset.UpperIntegratedLoudnessToleranceLimit, infinity },
                             Box{ lowerLimitSlider, editedPreset.LowerIntegratedLoudnessToleranceLimit, infinity },
                             Box{ truePeakLimitSlider, editedPreset.MaxTruePeak, 0.0f },
                             Box{ shortTermLimitSlider, editedPreset.ShortTermLoudnessLimit, 0.0f } })
    {
        box.slider.setVisible (true);
        box.slider.step = 0.1f;
        box.slider.minimum = -infinity;
        box.slider.maximum = box.maximum;
        box.slider.clampToRange = false;
        box.slider.setValue (box.value);
        // A factory preset shows its values but cannot be changed: its buttons are disabled and
        // its editors are read-only.
        box.slider.plusButton.setEnabled (editable);
        box.slider.minusButton.setEnabled (editable);
        box.slider.editor.setReadOnly (!editable);
    }

    // setValue is never called here, so the RMS window keeps its current value across preset
    // changes. It moves in steps of 100 ms, held between 100 and 10000.
    rmsWindowSlider.setVisible (true);
    rmsWindowSlider.step = 100;
    rmsWindowSlider.minimum = 100;
    rmsWindowSlider.maximum = 10000;
    rmsWindowSlider.clampToRange = true;

    for (auto* caption : { &targetCaption, &upperLimitCaption, &lowerLimitCaption, &truePeakLimitCaption,
                           &shortTermLimitCaption, &rmsWindowCaption })
        caption->setVisible (true);
    setLabels();

    for (auto* label : { &momentaryAlertLabel, &shortTermAlertLabel, &rmsAlertLabel, &truePeakAlertLabel })
    {
        label->setFont (Fonts::OpenSans.withHeight (15.0f));
        label->setJustificationType (juce::Justification::left);
        label->setVisible (true);
    }
    minLabel.setVisible (true);
    maxLabel.setVisible (true);

    // The alerts come from editedWarnings, not the preset. They stay editable even for a factory
    // preset, since save stores warnings for every preset.
    setUpAlert (shortTermAlert, true, editedWarnings.MaxShortTermLoudness, editedWarnings.MinShortTermLoudness,
                HousePalette::shortTermBright);
    setUpAlert (momentaryAlert, true, editedWarnings.MaxMomentaryLoudness, editedWarnings.MinMomentaryLoudness,
                HousePalette::momentaryBright);
    setUpAlert (rmsAlert, true, editedWarnings.MaxRMS, editedWarnings.MinRMS, HousePalette::rmsBright);
    setUpAlert (truePeakAlert, false, editedWarnings.MaxTruePeak, -infinity, HousePalette::truePeakBright);
}

void SettingsWindow::SetAllComboBoxes()
{
    // Shown without notifying: a notification would reload the stored preset over the one put in (a session's
    // modified preset, say).
    presetBox.setText (presetName, juce::dontSendNotification);

    const std::pair<juce::Label*, const char*> labels[] = { { &categoryLabel, "Preset Category" },
                                                            { &gatingLabel, "Integrated Gating Type" },
                                                            { &loudnessUnitLabel, "Loudness Units" },
                                                            { &filterLabel, "Filter" },
                                                            { &fullScaleUnitLabel, "Full Scale Loudness Unit" } };
    for (const auto& [label, text] : labels)
    {
        label->setFont (Fonts::OpenSans.withHeight (15.0f));
        label->setJustificationType (juce::Justification::left);
        label->setText (text, juce::dontSendNotification);
    }

    const std::pair<juce::ComboBox*, int> fields[] = { { &categoryBox, editedPreset.Category },
                                                       { &gatingBox, editedPreset.IntegratedGatingType },
                                                       { &loudnessUnitBox, editedPreset.LoudnessUnit },
                                                       { &filterBox, editedPreset.FilterType },
                                                       { &fullScaleUnitBox, editedPreset.FullScaleLoudnessUnit } };
    const bool editable = !editedPreset.IsFactoryPreset;
    for (const auto& [box, field] : fields)
    {
        // Field values count from 0 and IDs from 1, so a FilterType of 1 selects ID 2, the second
        // item. For a factory preset the items are disabled rather than the box, so the list still
        // opens but nothing in it can be picked.
        box->setSelectedId (field + 1, juce::dontSendNotification);
        for (int i = 0; i < box->getNumItems(); ++i)
            box->setItemEnabled (box->getItemId (i), editable);
    }
    // Runs after the full-scale box is set, so the captions take the new unit.
    setLabels();
}

void SettingsWindow::setLabels()
{
    // Most captions carry the unit shown in fullScaleUnitBox, for example "Short Term Limit
    // (LUFS)". With nothing selected the unit text is " ()".
    const auto unit = " (" + fullScaleUnitBox.getText() + ")";
    targetCaption.setText ("Target Integrated\nLoudness" + unit, juce::dontSendNotification);
    upperLimitCaption.setText ("Upper Integrated Loudness\nTolerance Limit" + unit, juce::dontSendNotification);
    lowerLimitCaption.setText ("Lower Integrated Loudness\nTolerance Limit" + unit, juce::dontSendNotification);
    truePeakLimitCaption.setText ("True Peak Limit (dbTP)", juce::dontSendNotification);
    shortTermLimitCaption.setText ("Short Term Limit" + unit, juce::dontSendNotification);
    rmsWindowCaption.setText ("RMS Window Length (ms)", juce::dontSendNotification);
}

void SettingsWindow::comboBoxChanged (juce::ComboBox* box)
{
    try
    {
        // Turns the item ID back into the field's numbering; with nothing selected getSelectedId
        // gives 0, so value is -1.
        const int value = box->getSelectedId() - 1;
        if (box == &presetBox)
        {
            // The list came from the store's last reading; so does the chosen entry, without waiting for the file.
            const auto found = settings.findCachedPreset (presetBox.getText());
            if (!found.has_value())
                throw std::runtime_error ("No preset with name " + presetBox.getText().toStdString() + " found");
            const auto& chosen = *found;
            // presetName is the key that save stores the warnings and the last preset under.
            presetName = juce::String (chosen.preset.Name);
            editedPreset = chosen.preset;
            editedWarnings = chosen.warnings;
            // SetAllComboBoxes runs second so that its setLabels call sees the new full-scale
            // unit; the call inside SetAllSliders still reads the old box.
            SetAllSliders();
            SetAllComboBoxes();
        }
        else if (box == &categoryBox)
            editedPreset.Category = value;
        else if (box == &gatingBox)
            editedPreset.IntegratedGatingType = value;
        else if (box == &loudnessUnitBox)
            editedPreset.LoudnessUnit = value;
        else if (box == &filterBox)
            editedPreset.FilterType = value;
        else if (box == &fullScaleUnitBox)
        {
            editedPreset.FullScaleLoudnessUnit = value;
            // The captions that show a unit follow the new choice at once.
            setLabels();
        }
        else if (box == &channelConfigurationBox)
            channelConfigurationType = ChannelConfiguration::GetChannelConfigurationTypeFromTypeString (
                channelConfigurationStrings[value].toStdString());
    }
    catch (const std::exception& e)
    {
        // The panel keeps what it showed.
        if (box == &presetBox)
            presetBox.setText (presetName, juce::dontSendNotification);
        // Without a reportProblem handler the text is dropped and the panel simply stays as it
        // was.
        report (e.what());
    }
}

void SettingsWindow::buttonClicked (juce::Button* button)
{
    // Any other button, in practice cancel, closes without saving.
    if (button != &saveButton)
    {
        close();
        return;
    }

    try
    {
        // A failed save leaves the panel open with the problem reported, so no edits are lost.
        save();
        close();
    }
    catch (const std::exception& e)
    {
        report (e.what());
    }
}

void SettingsWindow::save()
{
    // A number still being typed in this panel is taken; focus elsewhere in the host is not touched. The boxes
    // take typed text when told of the focus loss, which the framework tells them later, by message: they are
    // told here at once.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
    {
        // Focus is given away first. The direct textEditorFocusLost calls below then make the
        // owning box take the typed text before its value is read.
        focused->giveAwayKeyboardFocus();
        for (auto* box :
             { &targetSlider, &upperLimitSlider, &lowerLimitSlider, &truePeakLimitSlider, &shortTermLimitSlider })
            if (focused == &box->editor)
                box->textEditorFocusLost (box->editor);
        for (auto* alert : { &shortTermAlert, &momentaryAlert, &rmsAlert, &truePeakAlert })
            for (auto* editor : { alert->maxEditor.get(), alert->minEditor.get() })
                if (editor != nullptr && focused == editor)
                    alert->textEditorFocusLost (*editor);
    }

    // Steps run in a fixed order: typed text, then the preset, then the warnings, then the
    // callback. A throw partway through skips every later step.
    if (!editedPreset.IsFactoryPreset)
    {
        const float target = targetSlider.value;
        editedPreset.TargetIntegratedLoudness = target;
        // The target wins and the limits move to bracket it. With a target of -23, an upper limit
        // of -23.5 becomes -22.9, and a lower limit of -22 becomes -23.1.
        if (target >= upperLimitSlider.value)
            upperLimitSlider.setValue (target + 0.1f);
        editedPreset.UpperIntegratedLoudnessToleranceLimit = upperLimitSlider.value;
        if (target <= lowerLimitSlider.value)
            lowerLimitSlider.setValue (target - 0.1f);
        editedPreset.LowerIntegratedLoudnessToleranceLimit = lowerLimitSlider.value;
        // A value at 0 or above is stored as no limit, matching the 0 ceiling set in
        // SetAllSliders.
        editedPreset.MaxTruePeak = truePeakLimitSlider.value < 0.0f ? truePeakLimitSlider.value : infinity;
        editedPreset.ShortTermLoudnessLimit = shortTermLimitSlider.value < 0.0f ? shortTermLimitSlider.value : infinity;
        // Only user presets reach the store; a factory preset's own values are never written back.
        writeUserPreset();
    }

    editedWarnings.MaxShortTermLoudness = alertMaximum (shortTermAlert, true);
    editedWarnings.MinShortTermLoudness = alertMinimum (shortTermAlert);
    editedWarnings.MaxMomentaryLoudness = alertMaximum (momentaryAlert, true);
    editedWarnings.MinMomentaryLoudness = alertMinimum (momentaryAlert);
    editedWarnings.MaxRMS = alertMaximum (rmsAlert, true);
    editedWarnings.MinRMS = alertMinimum (rmsAlert);
    editedWarnings.MaxTruePeak = alertMaximum (truePeakAlert, false);

    // Warnings are stored under presetName even for a factory preset.
    settings.UpdateWarningSetting (presetName, editedWarnings);
    settings.SaveAsLastPreset (presetName);

    if (saveCallback)
        saveCallback (editedPreset, editedWarnings, rmsWindowSlider.value, channelConfigurationType);
}

void SettingsWindow::writeUserPreset()
{
    settings.WriteSettings (
        [this] (juce::PropertySet& stored)
        {
            // The stored list is parsed and rewritten in place. Only the entry whose Name matches
            // is changed, and every other preset is kept as it was.
            auto presets = juce::JSON::parse (stored.getValue ("Presets"));
            if (auto* entries = presets.getArray())
                for (auto& entry : *entries)
                    if (auto* object = entry.getDynamicObject();
                        object != nullptr &&
                        object->getProperty ("Name").toString() == juce::String (editedPreset.Name))
                    {
                        settings.setMeterPresetOnDynamicObject (object, editedPreset);
                        stored.setValue ("Presets", juce::JSON::toString (presets, true));
                        return;
                    }
            // Reached when no entry matches or when Presets does not parse to an array.
            throw std::runtime_error ("Custom preset doesn't exists!");
        });
}

void SettingsWindow::report (const juce::String& problem)
{
    if (reportProblem)
        reportProblem (problem);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    fillBackground (g);

    // The panel is centred in the window, with the blurred background filled around it.
    const int x0 = (getWidth() - panelWidth) / 2;
    const int y0 = (getHeight() - panelHeight) / 2;
    // The last argument makes the gradient radial, centred on the panel's top-left corner.
    g.setGradientFill (juce::ColourGradient (
        HousePalette::overlayBoxStart, static_cast<float> (x0), static_cast<float> (y0), HousePalette::overlayBoxEnd,
        static_cast<float> (x0 + panelWidth), static_cast<float> (y0 + panelHeight), true));
    g.fillRect (x0, y0, panelWidth, panelHeight);

    g.setColour (HousePalette::frame);
    // framePath is built in resized, so this draws nothing before the first layout.
    g.strokePath (framePath, juce::PathStrokeType (1.0f));
}

void SettingsWindow::resized()
{
    BlurBackgroundComponent::resized();
    // Every position is a fixed pixel offset from the window centre or from presetBox. The
    // controls sit in rows of label and box 30 apart: b+10/40, b+80/110 and b+150/180.
    const int w = getWidth();
    const int h = getHeight();

    titleLabel.setFont (Fonts::OpenSansBold.withHeight (35.0f));
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setBounds (w / 2 + 70, h / 2 - 265, 300, 35);
    settingsIcon.setTransformToFit (
        juce::Rectangle<int> (titleLabel.getX() - 30, titleLabel.getY() + 5, 35, 35).toFloat(),
        juce::RectanglePlacement::centred);

    presetLabel.setFont (Fonts::OpenSansBold.withHeight (20.0f));
    presetLabel.setJustificationType (juce::Justification::left);
    presetLabel.setBounds (w / 2 - 300, h / 2 - 260, 80, 30);
    presetBox.setBounds (presetLabel.getRight(), presetLabel.getY(), 200, 30);
    const int x = presetLabel.getX();
    const int b = presetBox.getBottom();

    categoryLabel.setBounds (x, b + 10, 150, 30);
    categoryBox.setBounds (x, b + 40, 140, 30);
    gatingLabel.setBounds (x + 150, b + 10, 150, 30);
    gatingBox.setBounds (x + 150, b + 40, 140, 30);
    filterLabel.setBounds (x + 300, b + 10, 150, 30);
    filterBox.setBounds (x + 300, b + 40, 140, 30);
    fullScaleUnitLabel.setBounds (x + 450, b + 10, 150, 30);
    fullScaleUnitBox.setBounds (x + 450, b + 40, 140, 30);

    loudnessUnitLabel.setBounds (x, b + 80, 150, 30);
    loudnessUnitBox.setBounds (x, b + 110, 140, 30);
    targetCaption.setBounds (x + 150, b + 80, 150, 30);
    targetSlider.setBounds (x + 150, b + 110, 140, 30);
    upperLimitCaption.setBounds (x + 300, b + 80, 150, 30);
    upperLimitSlider.setBounds (x + 300, b + 110, 140, 30);
    lowerLimitCaption.setBounds (x + 450, b + 80, 150, 30);
    lowerLimitSlider.setBounds (x + 450, b + 110, 140, 30);

    // Without the channel box the third row has three columns, so it shifts 75 right to sit
    // centred under the four columns above.
    const int x3 = showChannelConfiguration ? x : x + 75;
    truePeakLimitCaption.setBounds (x3, b + 150, 150, 30);
    truePeakLimitSlider.setBounds (x3, b + 180, 140, 30);
    shortTermLimitCaption.setBounds (x3 + 150, b + 150, 150, 30);
    shortTermLimitSlider.setBounds (x3 + 150, b + 180, 140, 30);
    rmsWindowCaption.setBounds (x3 + 300, b + 150, 150, 30);
    rmsWindowSlider.setBounds (x3 + 300, b + 180, 140, 30);
    channelConfigurationLabel.setVisible (showChannelConfiguration);
    channelConfigurationBox.setVisible (showChannelConfiguration);
    if (showChannelConfiguration)
    {
        channelConfigurationLabel.setBounds (x3 + 450, b + 150, 150, 30);
        channelConfigurationBox.setBounds (x3 + 450, b + 180, 140, 30);
    }

    customAlertsLabel.setFont (Fonts::OpenSansBold.withHeight (20.0f));
    customAlertsLabel.setJustificationType (juce::Justification::centredTop);
    customAlertsLabel.setBounds (x, b + 220, 600, 30);
    const int t = customAlertsLabel.getBottom();
    const int u = t - 20;

    // The top edge is broken between x+240 and x+360 to leave a gap for the "Custom Alerts" title.
    // The sides and the bottom close a box 600 wide that ends 190 below the title.
    framePath.clear();
    framePath.startNewSubPath (static_cast<float> (x), static_cast<float> (u));
    framePath.lineTo (static_cast<float> (x + 240), static_cast<float> (u));
    framePath.startNewSubPath (static_cast<float> (x + 360), static_cast<float> (u));
    framePath.lineTo (static_cast<float> (x + 600), static_cast<float> (u));
    framePath.startNewSubPath (static_cast<float> (x), static_cast<float> (u));
    framePath.lineTo (static_cast<float> (x), static_cast<float> (t + 190));
    framePath.lineTo (static_cast<float> (x + 600), static_cast<float> (t + 190));
    framePath.lineTo (static_cast<float> (x + 600), static_cast<float> (u));

    maxLabel.setBounds (x + 43, t + 30, 50, 30);
    minLabel.setBounds (x + 43, t + 150, 50, 30);
    const std::pair<juce::Label*, TwoValueSlider*> columns[] = { { &shortTermAlertLabel, &shortTermAlert },
                                                                 { &momentaryAlertLabel, &momentaryAlert },
                                                                 { &rmsAlertLabel, &rmsAlert },
                                                                 { &truePeakAlertLabel, &truePeakAlert } };
    for (size_t i = 0; i < 4; ++i)
    {
        // Four columns 120 apart from x+93, each 100 wide; momentary, for example, starts at
        // x+213.
        const int column = x + 93 + 120 * static_cast<int> (i);
        columns[i].first->setBounds (column, t, 100, 30);
        columns[i].second->setBounds (column, t + 30, 100, 150);
    }

    // Two buttons 80 wide with a 20-pixel gap, centred on the window.
    saveButton.setBounds (w / 2 - 90, t + 200, 80, 40);
    cancelButton.setBounds (w / 2 + 10, t + 200, 80, 40);
}

} // namespace kolu
