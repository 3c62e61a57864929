// What the analyser window's controls and menu do: the header and value buttons, the preset selector, the settings
// and about panels, the session files and the start offset. These are the window's own handlers (hosts, the guided
// tour and the tests reach them by name); they act on the processor from the message thread, and whatever they
// throw becomes a notice in the question panel. The window's construction, layout and timer are in PluginEditor.cpp.
#include "PluginEditor.h"

#include "EditorLook.h"
#include "HelpItems.h"
#include "PresetSelectorText.h"
#include "SessionFileActions.h"
#include "SettingsWindowFilling.h"
#include "StartOffset.h"

#include <stdexcept>
#include <string>

namespace kolu
{
using namespace analyser;

namespace
{
// A panel built at its first opening: sized with the window's other panels and kept over the window's children.
void addOverlayPanel (KoluLoudnessSuiteAudioProcessorEditor& editor, BlurBackgroundComponent& panel, int width,
                      int height)
{
    editor.panelSizing.registerPanel (panel, width, height, editor);
    panel.setAlwaysOnTop (true);
    editor.addChildComponent (panel);
}
} // namespace

void KoluLoudnessSuiteAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (valueSeries.clicked (button))
        return;
    if (button == &limiterSwitch)
        processor.IsLimiting.exchange (limiterSwitch.getToggleState());
    if (button == &liveMaxSwitch)
    {
        processor.ShowMaxValues.store (liveMaxSwitch.getToggleState());
        setButtonLabels();
    }
    if (button == &scaleButton)
    {
        processor.IsRelativeScale.store (!processor.IsRelativeScale.load());
        setRelativeScale();
    }
    if (button == &expandButton)
        noticingFailures ([this] { toggleExpanded(); });
    if (button == &menuButton)
        openMenu();
    if (button == &resetButton)
        noticingFailures ([this] { resetMeterFromWindow(); });
    if (button == &syncButton)
    {
        processor.IsSynchronisedToHost.exchange (!processor.IsSynchronisedToHost.load());
        setSyncPlayButtons();
        noticingFailures ([this] { resetMeterFromWindow(); });
    }
    if (button == &playPauseButton && !processor.IsSynchronisedToHost.load())
    {
        processor.meteringActive.exchange (!processor.meteringActive.load());
        setSyncPlayButtons();
    }
}

void KoluLoudnessSuiteAudioProcessorEditor::buttonStateChanged (juce::Button* button)
{
    valueSeries.stateChanged (button);
}

void KoluLoudnessSuiteAudioProcessorEditor::toggleExpanded()
{
    if (processor.IsViewExpanded.load())
    {
        processor.IsViewExpanded.store (false);
        processor.WindowHight.store (getHeight());
        processor.WindowWidth.store (getWidth());
        // The expanded layout's limits would hold the window at 390 high: they go first.
        setResizeLimits (processor.isAudioSuite ? collapsedWidth : 260, collapsedHeight, resizeLimit, resizeLimit);
        setResizable (false, false);
        setSize (collapsedWidth, collapsedHeight);
    }
    else
    {
        processor.IsViewExpanded.store (true);
        setResizable (true, true);
        const auto size =
            OverlayPanelSizing::withinResizeLimits (*this, processor.WindowWidth.load(), processor.WindowHight.load());
        setSize (size.x, size.y);
        // The same size as the collapsed one changes nothing: the layout must follow the flag all the same.
        resized();
    }
}

void KoluLoudnessSuiteAudioProcessorEditor::resetMeterFromWindow()
{
    // resetMeter waits for a running block: never from the audio thread.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto layout = meterLayoutFor (processor);
    if (!layout.has_value())
        throw std::runtime_error ("No channel layout for " + std::to_string (processor.getTotalNumInputChannels()) +
                                  " inputs");
    const auto chosen = processor.getCurrentPreset();
    // The store's last reading: a reset never waits for the settings file.
    processor.resetMeter (chosen.preset, chosen.warnings, processor.settings.getCachedSettings()->rmsWindowLengthMs,
                          *layout);
}

void KoluLoudnessSuiteAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &presetComboBox)
        return;
    const auto problem = failureNoticeOf ([this] { applyChosenPreset(); });
    if (problem.isEmpty())
        return;
    // The selector goes back to what the meter measures with.
    showMeterPreset();
    showNotice (problem);
}

void KoluLoudnessSuiteAudioProcessorEditor::applyChosenPreset()
{
    const auto meter = processor.getMeter();
    const auto current = meter != nullptr ? juce::String (meter->preset.Name) : juce::String();
    const auto text = presetComboBox.getText();
    if (text == current || text == "*" + current)
        return;

    processor.SetCurrentPreset (text);
    resetMeterFromWindow();
    const auto chosen = processor.getCurrentPreset();
    UpdatePresetCombobox (chosen.preset, chosen.warnings);
    processor.settings.SaveAsLastPreset (juce::String (chosen.preset.Name));
    // The relative scale follows the new target; the graphs hear of it through the converter's listeners.
    setRelativeScale();
}

void KoluLoudnessSuiteAudioProcessorEditor::UpdatePresetCombobox (MeterPreset preset, WarningSettings warnings)
{
    const auto shown = presetSelectorText (processor.settings, preset, warnings);
    presetComboBox.setText (shown.text, juce::dontSendNotification);
    presetComboBox.setTooltip (shown.tooltip);
}

void KoluLoudnessSuiteAudioProcessorEditor::showMeterPreset()
{
    noticingFailures (
        [this]
        {
            if (const auto meter = processor.getMeter())
                UpdatePresetCombobox (meter->preset, meter->warningSettings);
            else
            {
                const auto current = processor.getCurrentPreset();
                UpdatePresetCombobox (current.preset, current.warnings);
            }
        });
}

void KoluLoudnessSuiteAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    if (message == "settings")
        noticingFailures ([this] { openSettingsWindow(); });
    else if (message == "information")
        noticingFailures ([this] { openInformationWindow(); });
    else if (const auto choice = sessionFileChoiceFor (message))
        noticingFailures ([this, choice] { openFileChooser (*choice); });
    else if (message == SideMenu::helpCallback)
        noticingFailures ([this] { showHelp(); });
}

void KoluLoudnessSuiteAudioProcessorEditor::openMenu()
{
    // A low window opens in the expanded layout, so that the menu has room; the expanded layout's size limits
    // apply at once to a window that can be resized.
    if (getHeight() <= 299)
    {
        processor.IsViewExpanded.store (true);
        setSize (getWidth(), 300);
    }
    sidePanel.showOrHide (true);
}

void KoluLoudnessSuiteAudioProcessorEditor::showHelp()
{
    helpWalkthrough.items = helpItemsFor (*this);
    if (sidePanel.isPanelShowing())
        sidePanel.showOrHide (false);
    helpWindow.show();
    helpWalkthrough.showNextInfo();
}

void KoluLoudnessSuiteAudioProcessorEditor::openSettingsWindow()
{
    if (settingsWindow == nullptr)
    {
        settingsWindow = std::make_unique<SettingsWindow> (
            [this] (MeterPreset preset, WarningSettings warnings, int rmsWindowMs, ChannelConfigurationType type)
            { settingsWindowUpdated (preset, warnings, rmsWindowMs, type); },
            processor.settings);
        settingsWindow->reportProblem = [this] (const juce::String& problem) { showNotice (problem); };
        addOverlayPanel (*this, *settingsWindow, SettingsWindow::panelWidth, SettingsWindow::panelHeight);
    }
    fillSettingsWindow (*settingsWindow, processor);
    settingsWindow->show();
}

void KoluLoudnessSuiteAudioProcessorEditor::openInformationWindow()
{
    if (informationWindow == nullptr)
    {
        informationWindow = std::make_unique<analyser::InformationWindow> (processor);
        addOverlayPanel (*this, *informationWindow, 450, 460);
    }
    informationWindow->show();
}

void KoluLoudnessSuiteAudioProcessorEditor::settingsWindowUpdated (MeterPreset preset, WarningSettings warnings,
                                                                   int rmsWindowMs, ChannelConfigurationType type)
{
    noticingFailures (
        [&]
        {
            processor.settings.WriteSettings ([rmsWindowMs] (juce::PropertySet& settings)
                                              { settings.setValue ("RmsWindowLength", rmsWindowMs); });
            processor.settings.SaveLastChannelConfiguration (processor.getTotalNumInputChannels(), type);
            processor.SetCurrentChannelConfiguration (type);
            UpdatePresetCombobox (preset, warnings);
            showChannelConfiguration (type);
            processor.SetCurrentPreset (juce::String (preset.Name));
            processor.resetMeter (preset, warnings, rmsWindowMs, type);
            setRelativeScale();
        });
}

void KoluLoudnessSuiteAudioProcessorEditor::openFileChooser (SessionFileChoice choice)
{
    auto& chooser = choice == SessionFileChoice::saveSession   ? saveSessionChooser
                    : choice == SessionFileChoice::loadSession ? loadSessionChooser
                                                               : exportCsvChooser;
    if (chooser == nullptr)
    {
        // The file is acted on once the chooser has closed and given the window its size back, so that a notice
        // sizes the window from there; the window may be gone by then.
        const juce::Component::SafePointer<KoluLoudnessSuiteAudioProcessorEditor> self (this);
        chooser = makeSessionFileChooser (choice, lookAndFeel.get(),
                                          [self, choice] (juce::File file)
                                          {
                                              juce::MessageManager::callAsync (
                                                  [self, choice, file]
                                                  {
                                                      if (self == nullptr)
                                                          return;
                                                      if (choice == SessionFileChoice::saveSession)
                                                          self->saveSessionButtonCallback (file);
                                                      else if (choice == SessionFileChoice::loadSession)
                                                          self->loadSessionButtonCallback (file);
                                                      else
                                                          self->exportCsvButtonCallback (file);
                                                  });
                                          });
        addOverlayPanel (*this, *chooser, 500, 400);
    }
    showSessionFileChooser (*chooser);
}

void KoluLoudnessSuiteAudioProcessorEditor::saveSessionButtonCallback (juce::File file)
{
    noticingFailures ([this, &file] { saveSessionToFile (processor, file, replacementStreamOpener); });
}

void KoluLoudnessSuiteAudioProcessorEditor::loadSessionButtonCallback (juce::File file)
{
    noticingFailures ([this, &file] { loadSessionFromFile (processor, file); });
    // Metering stays stopped, loaded or not; the sync setting is back as it was.
    setSyncPlayButtons();
    showMeterPreset();
    limiterSwitch.setToggleState (processor.IsLimiting.load(), juce::dontSendNotification);
    limiterSwitch.repaint();
}

void KoluLoudnessSuiteAudioProcessorEditor::exportCsvButtonCallback (juce::File file)
{
    noticingFailures ([this, &file] { exportCsvToFile (processor, file, replacementStreamOpener); });
}

void KoluLoudnessSuiteAudioProcessorEditor::startOffsetEntered()
{
    // Stored only: the processor moves the meter there before its next offline pass, never during one.
    kolu::applyStartOffset (processor, timeEditor.getText());
}

void KoluLoudnessSuiteAudioProcessorEditor::followPointerWithOffsetBox (bool pointerOverWindow)
{
    // A panel covers the box and may have a text box of its own that the user types into.
    if (!timeEditor.isVisible() || !panelSizing.getOpenPanels().empty())
        return;
    if (pointerOverWindow)
    {
        timeEditor.showCaret();
        return;
    }
    timeEditor.caretShown = false;
    // Only this window's focus: other windows of the host keep theirs.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        focused->giveAwayKeyboardFocus();
}

void KoluLoudnessSuiteAudioProcessorEditor::blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel,
                                                                                      bool visible)
{
    if (panel != nullptr)
        panelSizing.panelVisibilityChanged (*panel, visible);
}

juce::String KoluLoudnessSuiteAudioProcessorEditor::readSettingsFile()
{
    const auto problem = failureNoticeOf ([this] { processor.settings.refreshCache(); });
    if (problem.isEmpty())
        return {};
    return problem + "\n\nThe window shows the presets and settings as last read.";
}

void KoluLoudnessSuiteAudioProcessorEditor::noticingFailures (const std::function<void()>& action)
{
    const auto problem = failureNoticeOf (action);
    if (problem.isNotEmpty())
        showNotice (problem);
}

void KoluLoudnessSuiteAudioProcessorEditor::showNotice (const juce::String& text)
{
    dialogueBox.message = text;
    dialogueBox.okButton.setVisible (true);
    dialogueBox.yesButton.setVisible (false);
    dialogueBox.noButton.setVisible (false);
    dialogueBox.show();
    dialogueBox.toFront (false);
}

void KoluLoudnessSuiteAudioProcessorEditor::showChannelConfiguration (ChannelConfigurationType type)
{
    channelConfigurationLabel.setText (ChannelConfiguration::GetShortDescriptionFromConfigurationType (type),
                                       juce::dontSendNotification);
    channelConfigurationLabel.setTooltip (ChannelConfiguration::GetStringFromChannelConfigurationType (type));
}

juce::StringArray
KoluLoudnessSuiteAudioProcessorEditor::presetNamesFor (const std::vector<MeterWarningPreset>& storedPresets)
{
    return selectorPresetNames (storedPresets);
}

} // namespace kolu
