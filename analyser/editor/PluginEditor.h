#pragma once

#include "AutoCloseSidePanel.h"
#include "FallbackValue.h"
#include "HelpWalkthrough.h"
#include "HelpWindow.h"
#include "InformationWindow.h"
#include "PluginProcessor.h"
#include "ReadingsDisplay.h"
#include "SettingsWindow.h"
#include "SideHelpButton.h"
#include "SideMenu.h"
#include "ValueSeries.h"
#include "Visualization.h"

#include "editor/SessionFileChoosers.h"
#include "editor/TimeEditor.h"
#include "editor/ToggleSwitch.h"
#include "session/FileReplacement.h"

#include "controls/HoverComboBox.h"
#include "controls/ValueIndicatorButton.h"
#include "display/Title.h"
#include "look/LookAndFeelOstra.h"
#include "panels/DialogueBox.h"
#include "panels/ErrorWindow.h"
#include "pluginwindow/OpenGLRendering.h"
#include "pluginwindow/OverlayPanelSizing.h"
#include "pluginwindow/QueuedWindowEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kolu
{

/** The analyser plug-in's window: the four value buttons with held readings, the integrated loudness with its
    compliance mark, the loudness range, the preset selector and the header buttons, over the display area
    (Visualization) in the expanded layout or alone in the collapsed one (475 x 165).

    It owns only views. Its timer (20 ticks a second expanded, 10 collapsed) reads the processor's current meter
    through getMeter() and the preset through getCurrentPreset(), once per tick; an error recorded anywhere in
    the plug-in shows one error panel and stops the display. Every editor of the process shares one house
    look-and-feel, which stays the default look as long as any of them is open.

    The preset selector, the header buttons (reset, expand/collapse, sync, play/pause) and the menu's "settings",
    "information", "save", "load" and "export" actions act on the processor from the message thread; the file
    actions open an in-window chooser and act once it has closed. Nothing thrown leaves a callback: a problem
    with the settings file or a session file becomes a notice in the question panel, which closes with "Ok"; only
    the processor's own errors show the error panel. Selections the window makes itself never notify.

    The frame (PluginEditor.cpp) builds, lays out and refreshes the window; ReadingsDisplay writes the readings,
    ValueSeries binds the value buttons to the graph's series, and PluginEditorActions.cpp holds what the controls
    and the menu do. */
class KoluLoudnessSuiteAudioProcessorEditor : public juce::AudioProcessorEditor,
                                              public juce::Button::Listener,
                                              public juce::Timer,
                                              public juce::ComboBox::Listener,
                                              public juce::ActionListener,
                                              public BlurBackgroundComponent::Listener
{
public:
    /** [message thread] */
    explicit KoluLoudnessSuiteAudioProcessorEditor (KoluLoudnessSuiteAudioProcessor& processor);
    /** Writes the view state back to the processor. [message thread] */
    ~KoluLoudnessSuiteAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void actionListenerCallback (const juce::String& message) override;
    void blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel, bool visible) override;

    /** Second half of construction. [message thread] */
    void initialize();
    /** The value buttons' names for live or maximum readings. [message thread] */
    void setButtonLabels();
    /** Applies the relative or absolute scale to the graphs and the scale button. [message thread] */
    void setRelativeScale();
    /** The sync and play/pause buttons' look from the processor's flags. [message thread] */
    void setSyncPlayButtons();

    /** "+" and one decimal above the target, one decimal otherwise. [any thread] */
    static juce::String relativeText (float value, float target)
    {
        return analyser::ReadingsDisplay::relativeText (value, target);
    }
    /** One decimal. [any thread] */
    static juce::String absoluteText (float value) { return analyser::ReadingsDisplay::absoluteText (value); }

    /** The compliance mark of an integrated-loudness state (0 above, 1 within, 2 below the tolerances), 10 x 10
        at the origin: a green circle within; outside a red circle in the relative scale, else a red triangle
        pointing up (above) or down (below). [any thread] */
    using ComplianceMark = analyser::ComplianceMark;
    static ComplianceMark complianceMark (int state, bool relative)
    {
        return analyser::ReadingsDisplay::complianceMark (state, relative);
    }

    /** Shows a preset's name in the selector without notifying, marked with "*" when it differs from what the
        settings store holds under that name, and its target and true-peak limit as the tooltip. Throws the
        store's file errors. [message thread] */
    void UpdatePresetCombobox (MeterPreset preset, WarningSettings warnings);
    /** Shows the preset the meter measures with (the processor's current one while there is no meter): after a
        session load the processor may have fallen back to its default for a name the store lacks. Never throws:
        a problem becomes a notice. [message thread] */
    void showMeterPreset();
    /** The settings window's save action: stores the RMS window and the layout, applies the layout and the preset
        and rebuilds the meter. Never throws: a problem becomes a notice. [message thread] */
    void settingsWindowUpdated (MeterPreset preset, WarningSettings warnings, int rmsWindowMs,
                                ChannelConfigurationType type);
    /** Saves the metering session over the chosen file; the file stays as it was on failure, and a notice says
        why. [message thread] */
    void saveSessionButtonCallback (juce::File file);
    /** Loads a metering session from the chosen file and shows the meter's preset and limiter state; metering
        stays stopped and the sync setting is kept; a failure leaves the meter as it was and gives a notice.
        [message thread] */
    void loadSessionButtonCallback (juce::File file);
    /** Exports the measurement history as comma-separated values over the chosen file; the file stays as it was on
        failure, and a notice says why. [message thread] */
    void exportCsvButtonCallback (juce::File file);
    /** What the timer does with the start-offset box of an offline instance: while the pointer is over the window
        the box takes the keyboard focus (once), otherwise the window's focus goes, which applies only an edited
        offset. Nothing while a panel is open over the window. [message thread] */
    void followPointerWithOffsetBox (bool pointerOverWindow);
    /** Rebuilds the meter with the current preset, the stored RMS window and the layout the processor chose
        (else the stored or default one for its inputs). Waits for a running block, so never call it from the
        audio thread or a block hook. Throws the settings store's errors. [message thread] */
    void resetMeterFromWindow();
    /** Shows text in the question panel with "Ok" only. [message thread] */
    void showNotice (const juce::String& text);
    /** Starts the guided tour over the window as it is laid out now, or goes on with it where it stopped.
        [message thread] */
    void showHelp();

    /** The preset names of the selector: the fixed list first, then every other stored preset, without the
        dialogue-gated ones the plug-in's meter refuses. [any thread] */
    static juce::StringArray presetNamesFor (const std::vector<MeterWarningPreset>& storedPresets);

    KoluLoudnessSuiteAudioProcessor& processor;
    ValueIndicatorButton shortTermButton;
    ValueIndicatorButton truePeakButton;
    ValueIndicatorButton momentaryButton;
    ValueIndicatorButton rmsButton;
    juce::Label integratedValueLabel;
    juce::Label integratedDetailLabel;
    juce::Label loudnessRangeValueLabel;
    juce::ShapeButton syncButton;
    juce::ShapeButton playPauseButton;
    juce::ShapeButton resetButton;
    juce::ShapeButton expandButton;
    juce::ShapeButton scaleButton;
    juce::ShapeButton menuButton;
    juce::SharedResourcePointer<LookAndFeelOstra> lookAndFeel;
    juce::Label integratedTitleLabel;
    juce::Label rangeTitleLabel;
    juce::Label integratedUnitLabel;
    juce::Label loudnessRangeUnitLabel;
    juce::Label unstableLabel;
    juce::Label channelConfigurationLabel;
    Visualization visualization;
    juce::DrawableRectangle loudnessRangeBox;
    juce::DrawableRectangle integratedBox;
    juce::DrawableRectangle limiterBox;
    Title title;
    juce::TooltipWindow tooltipWindow{ nullptr, 700 };
    FallbackValue truePeakValue;
    FallbackValue momentaryValue;
    FallbackValue shortTermValue;
    FallbackValue rmsValue;
    HoverComboBox presetComboBox;
    ErrorWindow errorWindow;
    DialogueBox dialogueBox;
    juce::DrawablePath complianceIndicator;
    ToggleSwitch liveMaxSwitch;
    ToggleSwitch limiterSwitch;
    /** Offline instances only: the start offset of the next pass, in samples. */
    TimeEditor timeEditor;
    int timerRateHz = 25;
    juce::ColourGradient backgroundGradient;
    OpenGLRendering openGLContext;
    OverlayPanelSizing panelSizing{ *this };
    /** Built at their first opening: the settings window writes the user presets into the store, and each chooser
        lists its folder on a thread of its own. */
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::unique_ptr<analyser::InformationWindow> informationWindow;
    std::unique_ptr<FileChooserWindow> saveSessionChooser;
    std::unique_ptr<FileChooserWindow> loadSessionChooser;
    std::unique_ptr<FileChooserWindow> exportCsvChooser;
    /** Opens the stream a saved session or an export is written to (a temporary sibling of the chosen file); empty
        for a plain file stream. Tests put a failing stream here. */
    ReplacementStreamOpener replacementStreamOpener;
    /** The guided tour; the help panel is not one that grows the window. */
    HelpWindow helpWindow{ *this };
    HelpWalkthrough helpWalkthrough{ helpWindow };
    /** The menu, sliding in from the right; the window keeps the menu. */
    SideMenu sideMenu;
    AutoCloseSidePanel sidePanel{ "Menu", 200, false, &sideMenu, false };
    // The host runs the event loop: a click read into the X library's queue by a reply would wait there.
    QueuedWindowEvents queuedWindowEvents;
    /** Offline instances only: tooltips on analysing, rendering and the start offset. */
    SideHelpButton analyseHelpButton;
    SideHelpButton renderHelpButton;
    SideHelpButton offsetHelpButton;

    static constexpr int collapsedWidth = 475;
    static constexpr int collapsedHeight = 165;
    static constexpr int resizeLimit = 10240;

private:
    /** Set once the window has taken its stored size: the sizes it passes through while it is built are not
        the user's. */
    bool sizeShown = false;

    void tick();
    void layOut();
    void applyChosenPreset();
    void toggleExpanded();
    void openSettingsWindow();
    void openInformationWindow();
    void openFileChooser (SessionFileChoice choice);
    void startOffsetEntered();
    void openMenu();
    void showChannelConfiguration (ChannelConfigurationType type);
    /** Keeps the window's size in the processor, where the host state reads it. [message thread] */
    void storeWindowSize();
    /** Runs an action; what it throws becomes a notice. */
    void noticingFailures (const std::function<void()>& action);
    /** Brings the store's cached copy up to date, waiting for the settings file no longer than the store's short
        wait; the notice to show when it could not, else nothing. [message thread] */
    juce::String readSettingsFile();

    /** What the timer writes into the readings, and the value buttons' series of the history graph. */
    analyser::ReadingsDisplay readings{ { shortTermButton, momentaryButton, truePeakButton, rmsButton, shortTermValue,
                                          momentaryValue, truePeakValue, rmsValue, integratedTitleLabel,
                                          integratedValueLabel, integratedDetailLabel, integratedUnitLabel,
                                          rangeTitleLabel, loudnessRangeValueLabel, loudnessRangeUnitLabel,
                                          unstableLabel, complianceIndicator, loudnessRangeBox } };
    analyser::ValueSeries valueSeries{ shortTermButton, momentaryButton, truePeakButton, rmsButton,
                                       visualization.historyView };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KoluLoudnessSuiteAudioProcessorEditor)
};

/** The window the plug-in opens: installed with KoluLoudnessSuiteAudioProcessor::setEditorFactory. [message thread] */
juce::AudioProcessorEditor* createAnalyserEditor (KoluLoudnessSuiteAudioProcessor& processor);

} // namespace kolu
