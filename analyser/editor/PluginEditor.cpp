#include "PluginEditor.h"

#include "EmptyReading.h"
#include "HelpItems.h"
#include "PresetSelectorText.h"
#include "SessionFileActions.h"
#include "SettingsWindowFilling.h"
#include "StartOffset.h"
#include "SuiteTitle.h"
#include "icons/Icons.h"
#include "look/Fonts.h"
#include "pluginwindow/ErrorPanel.h"
#include "pluginwindow/SyncPlayButtons.h"
#include "presets/PresetTexts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kolu
{
namespace
{
const juce::Colour frameColour{ 0xff59516e };
const juce::Colour hoverColour{ 0xffe0dfe4 };
const juce::Colour boxFill{ 0xff1f152e };
const juce::Colour unitColour{ 0xff8e899c };
const juce::Colour alertColour{ 0xffd92343 };
const juce::Colour complianceColour{ 0xff39a20c };

const char* const fixedPresetNames[] = { "EBU R-128 v.3",
                                         "EBU R-128 v.3 Live",
                                         "EBU R-128 s1 v.3 (Short form content)",
                                         "ATSC A/85:2013",
                                         "OP-59",
                                         "ARIB TR-B32",
                                         "AGCOM 219/09/CSP",
                                         "US Public Radio (PRSS)",
                                         "AES Streaming Recommendation",
                                         "AES Streaming Recommendation (short form content)",
                                         "TIDAL / Spotify",
                                         "TIDAL AirPlay",
                                         "Apple Sound Check / Pandora",
                                         "Youtube",
                                         "Netflix / Hulu",
                                         "Sony ASWG v1.1 Home",
                                         "Sony ASWG v1.1 Portable" };

void setIcon (juce::ShapeButton& button, Icons::Icon icon)
{
    button.setShape (Icons::getPath (icon), false, true, true);
}

void setFrame (juce::DrawableRectangle& box, juce::Rectangle<float> area, juce::Colour fill)
{
    box.setRectangle (juce::Parallelogram<float> (area));
    box.setStrokeFill (frameColour);
    box.setFill (fill);
    box.setStrokeThickness (1.0f);
}

void styleLabel (juce::Label& label, juce::Font font, juce::Colour colour, juce::Justification justification)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
}

bool isEmpty (MarkedAreaList& list)
{
    std::lock_guard lock (list.mutex);
    return list.areas.empty();
}

// Hands whatever a callback threw to the processor, so that the next tick shows it.
template <typename Body>
void reportingFailures (KoluLoudnessSuiteAudioProcessor& processor, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        processor.NotifyException (error);
    }
    catch (...)
    {
        processor.NotifyException (std::runtime_error ("Unkown issue"));
    }
}
} // namespace

KoluLoudnessSuiteAudioProcessorEditor::KoluLoudnessSuiteAudioProcessorEditor (
    KoluLoudnessSuiteAudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow), processor (processorToShow),
      shortTermButton ("Short Term", juce::Colour (0xff00e87c), juce::Colour (0xff00907e)),
      truePeakButton ("True Peak", juce::Colour (0xff00d0ce), juce::Colour (0xff005e7b)),
      momentaryButton ("Momentary", juce::Colour (0xffbfed6d), juce::Colour (0xff729b23)),
      rmsButton ("RMS", juce::Colour (0xffac80ce), juce::Colour (0xff5b3499)),
      syncButton ("link", frameColour, hoverColour, hoverColour),
      playPauseButton ("playpause", frameColour, hoverColour, hoverColour),
      resetButton ("reset", frameColour, hoverColour, hoverColour),
      expandButton ("expandButton", frameColour, hoverColour, hoverColour),
      scaleButton ("scale", frameColour, hoverColour, hoverColour),
      menuButton ("menu", frameColour, hoverColour, hoverColour), visualization (processorToShow)
{
    const bool audioSuite = processor.isAudioSuite;

    syncButton.setTooltip ("Synchronize to DAW");
    playPauseButton.setTooltip ("Play/Pause");
    resetButton.setTooltip ("Reset metering\nWill clear all history and reset metering.");
    expandButton.setTooltip ("Expand/Collapse View");
    scaleButton.setTooltip ("Toggle between Relative and Absolute Scale\nRelative Scale is relative to target");
    menuButton.setTooltip ("Open menu");
    for (auto* button : { &shortTermButton, &truePeakButton, &momentaryButton, &rmsButton })
        addAndMakeVisible (button);
    addChildComponent (syncButton);
    addChildComponent (playPauseButton);
    addChildComponent (expandButton);
    addAndMakeVisible (resetButton);
    setFrame (loudnessRangeBox, {}, boxFill);
    setFrame (integratedBox, {}, juce::Colours::transparentBlack);
    setFrame (limiterBox, {}, boxFill);
    complianceIndicator.setFill (alertColour);
    complianceIndicator.setStrokeFill (alertColour);
    complianceIndicator.setStrokeThickness (0.0f);

    openGLContext.attachTo (*this);
    setLookAndFeel (&lookAndFeel.get());
    // One short look at the settings file; everything the window shows from it comes from this reading, or from
    // the last one when the file is held.
    const auto settingsNotice = readSettingsFile();
    initialize();

    // Added before the window takes its size, so that the closed menu starts off its right edge.
    addChildComponent (helpWindow);
    helpWindow.setAlwaysOnTop (true);
    addAndMakeVisible (sidePanel);
    sidePanel.setLookAndFeel (&lookAndFeel.get());
    sideMenu.addActionListener (this);

    setResizable (true, true);
    setResizeLimits (260, collapsedHeight, resizeLimit, resizeLimit);

    // A stored size is brought within the limits: a state from elsewhere may hold anything.
    if (processor.IsViewExpanded.load() || audioSuite)
    {
        auto width = processor.WindowWidth.load();
        if (audioSuite && width < collapsedWidth)
            width = collapsedWidth;
        const auto size = OverlayPanelSizing::withinResizeLimits (*this, width, processor.WindowHight.load());
        setSize (size.x, size.y);
    }
    else
    {
        setSize (collapsedWidth, collapsedHeight);
    }

    limiterSwitch.setToggleState (processor.IsLimiting.load(), juce::dontSendNotification);

    const bool solo[4] = { processor.IsButton1Solo.load(), processor.IsButton2Solo.load(),
                           processor.IsButton3Solo.load(), processor.IsButton4Solo.load() };
    ValueIndicatorButton* const valueButtons[4] = { &shortTermButton, &momentaryButton, &truePeakButton, &rmsButton };
    for (int i = 0; i < 4; ++i)
    {
        visualization.historyView.graphVisible[i] = solo[i];
        valueButtons[i]->setOn (solo[i]);
    }

    setRelativeScale();
    addAndMakeVisible (liveMaxSwitch);
    if (audioSuite)
    {
        // In front of the window's own children; the panels, added later or kept on top, still cover it.
        addAndMakeVisible (timeEditor, 100);
        timeEditor.callback = [this] { startOffsetEntered(); };
        timeEditor.caption = "Start Offset in Samples";
        timeEditor.setTooltip ("Enter the number of samples to offset the transport");
    }

    addChildComponent (errorWindow);
    addChildComponent (dialogueBox);

    liveMaxSwitch.setTooltip ("Switch between live readings or maximum values");
    liveMaxSwitch.addListener (this);
    liveMaxSwitch.onCaption = "Max";
    liveMaxSwitch.offCaption = "Live";
    liveMaxSwitch.normalColour = frameColour;
    liveMaxSwitch.highlightColour = hoverColour;
    liveMaxSwitch.activeColour = frameColour;

    setOpaque (true);
    panelSizing.registerPanel (errorWindow, 300, 400, *this);
    panelSizing.registerPanel (dialogueBox, 300, 200, *this);
    dialogueBox.setAlwaysOnTop (true);

    reportingFailures (
        processor,
        [this]
        {
            // The layout chosen in the processor, else the meter's, else the default for the
            // inputs: asking the settings store here could wait for the file or throw.
            auto type = processor.getCurrentChannelConfiguration();
            if (!type.has_value())
                if (const auto meter = processor.getMeter())
                    type = meter->channelConfiguration.type;
            const auto layout = type.value_or (LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (
                std::max (1, processor.getTotalNumInputChannels())));
            channelConfigurationLabel.setText (ChannelConfiguration::GetShortDescriptionFromConfigurationType (layout),
                                               juce::dontSendNotification);
            channelConfigurationLabel.setTooltip (ChannelConfiguration::GetStringFromChannelConfigurationType (layout));
        });

    if (audioSuite)
        processor.ShowMaxValues.store (true);
    liveMaxSwitch.setToggleState (processor.ShowMaxValues.load(), juce::sendNotification);
    setButtonLabels();
    if (settingsNotice.isNotEmpty())
        showNotice (settingsNotice);
}

juce::String KoluLoudnessSuiteAudioProcessorEditor::readSettingsFile()
{
    const auto problem = failureNoticeOf ([this] { processor.settings.refreshCache(); });
    if (problem.isEmpty())
        return {};
    return problem + "\n\nThe window shows the presets and settings as last read.";
}

KoluLoudnessSuiteAudioProcessorEditor::~KoluLoudnessSuiteAudioProcessorEditor()
{
    stopTimer();
    processor.VerticalScaling.store (visualization.converter->verticalScaling);
    processor.HorizontalScaling.store (visualization.converter->horizontalScaling);
    if (processor.IsViewExpanded.load())
    {
        // Never the size a panel grew the window to.
        const auto size = panelSizing.getSizeToStore();
        processor.WindowHight.store (size.y);
        processor.WindowWidth.store (size.x);
    }
    const auto& visible = visualization.historyView.graphVisible;
    processor.IsButton1Solo.store (visible[0]);
    processor.IsButton2Solo.store (visible[1]);
    processor.IsButton3Solo.store (visible[2]);
    processor.IsButton4Solo.store (visible[3]);

    openGLContext.detach();
    setLookAndFeel (nullptr);
    // The last window of the process takes the shared look out of the framework's default before it goes.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void KoluLoudnessSuiteAudioProcessorEditor::initialize()
{
    const bool audioSuite = processor.isAudioSuite;

    // The views' title shows the program's name; the window names its own product.
    title.titleImage = analyser::suiteTitleImage();
    addAndMakeVisible (title);
    addAndMakeVisible (visualization);
    for (auto* button : { &shortTermButton, &truePeakButton, &momentaryButton, &rmsButton })
        button->addListener (this);
    syncButton.addListener (this);
    playPauseButton.addListener (this);
    resetButton.addListener (this);

    limiterSwitch.setTooltip ("True Peak Limiter on/off");
    limiterSwitch.addListener (this);
    limiterSwitch.onCaption = "Limit";
    limiterSwitch.offCaption = "Bypass";
    limiterSwitch.normalColour = frameColour;
    limiterSwitch.highlightColour = hoverColour;
    limiterSwitch.activeColour = juce::Colour (0xffa62c6e);
    limiterSwitch.captionsOutside = true;

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());

    if (!audioSuite)
    {
        syncButton.setVisible (true);
        playPauseButton.setVisible (true);
        expandButton.setVisible (true);
    }

    styleLabel (integratedValueLabel, Fonts::OpenSansLight.withHeight (60.0f), juce::Colours::white,
                juce::Justification::centred);
    styleLabel (integratedDetailLabel, Fonts::OpenSans.withHeight (15.0f), juce::Colours::white,
                juce::Justification::topLeft);
    styleLabel (loudnessRangeValueLabel, Fonts::OpenSans.withHeight (35.0f), juce::Colours::white,
                juce::Justification::centred);
    styleLabel (integratedTitleLabel, Fonts::OpenSans.withHeight (15.0f), juce::Colours::white.withAlpha (0.8f),
                juce::Justification::left);
    styleLabel (rangeTitleLabel, Fonts::OpenSans.withHeight (12.0f), juce::Colours::white,
                rangeTitleLabel.getJustificationType());
    styleLabel (integratedUnitLabel, Fonts::OpenSans.withHeight (12.0f), unitColour, juce::Justification::left);
    styleLabel (loudnessRangeUnitLabel, Fonts::OpenSans.withHeight (12.0f), unitColour, juce::Justification::topLeft);
    styleLabel (unstableLabel, Fonts::OpenSans.withHeight (12.0f), juce::Colour (0xffffe151),
                juce::Justification::left);
    integratedTitleLabel.setText ("Integrated Loudness", juce::dontSendNotification);
    rangeTitleLabel.setText ("Range", juce::dontSendNotification);
    unstableLabel.setText ("(unstable)", juce::dontSendNotification);
    for (auto* label : { &integratedTitleLabel, &integratedUnitLabel, &integratedValueLabel, &integratedDetailLabel })
        addAndMakeVisible (label);
    setSyncPlayButtons();

    setIcon (resetButton, Icons::Icon::reset);
    resetButton.setColours (frameColour, hoverColour, hoverColour);
    addAndMakeVisible (integratedBox);
    addAndMakeVisible (presetComboBox);

    reportingFailures (processor,
                       [this]
                       {
                           const auto names = presetNamesFor (processor.settings.getCachedPresets());
                           presetComboBox.addItemList (names, 1);
                       });
    showMeterPreset();
    presetComboBox.addListener (this);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &loudnessRangeBox, &limiterBox, &rangeTitleLabel, &loudnessRangeUnitLabel, &loudnessRangeValueLabel })
        addAndMakeVisible (child);
    addChildComponent (unstableLabel);
    addAndMakeVisible (complianceIndicator);
    complianceIndicator.setAlwaysOnTop (true);

    setHoldLengths (20);

    addAndMakeVisible (scaleButton);
    scaleButton.addListener (this);
    setIcon (expandButton, Icons::Icon::expand);
    expandButton.addListener (this);
    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
    setIcon (menuButton, Icons::Icon::menu);

    ValueIndicatorButton* const valueButtons[4] = { &shortTermButton, &momentaryButton, &truePeakButton, &rmsButton };
    for (int i = 0; i < 4; ++i)
        valueButtons[i]->setOn (visualization.historyView.graphVisible[i]);

    styleLabel (channelConfigurationLabel, channelConfigurationLabel.getFont(), frameColour,
                juce::Justification::topLeft);
    channelConfigurationLabel.setMinimumHorizontalScale (0.001f);
    addAndMakeVisible (channelConfigurationLabel);
    addAndMakeVisible (limiterSwitch);

    analyseHelpButton.setTooltip ("Analyse the selection.\nYou can use sample offset to change start position.");
    renderHelpButton.setTooltip ("Rendering the selection.\nRendering will adjust your gain to abide to the selected "
                                 "preset. It will engage the true peak limiter if needed.");
    offsetHelpButton.setTooltip ("Set this value to 0.0 for sample accurate metering.\nUse the sample offset input on "
                                 "the left to offset metering position.");
    for (auto* helpButton : { &analyseHelpButton, &renderHelpButton, &offsetHelpButton })
        addChildComponent (helpButton);
    if (audioSuite)
        for (auto* helpButton : { &analyseHelpButton, &renderHelpButton, &offsetHelpButton })
            helpButton->setVisible (true);

    tooltipWindow.setMillisecondsBeforeTipAppears (200);
}

juce::StringArray
KoluLoudnessSuiteAudioProcessorEditor::presetNamesFor (const std::vector<MeterWarningPreset>& storedPresets)
{
    juce::StringArray names;
    for (const auto* name : fixedPresetNames)
        names.add (name);
    for (const auto& stored : storedPresets)
        names.addIfNotAlreadyThere (stored.preset.Name);
    // The plug-in's meter refuses dialogue gating.
    for (const auto& stored : storedPresets)
        if (stored.preset.UseDialogueGating)
            names.removeString (juce::String (stored.preset.Name));
    return names;
}

void KoluLoudnessSuiteAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setGradientFill (backgroundGradient);
    g.fillAll();
}

void KoluLoudnessSuiteAudioProcessorEditor::setHoldLengths (int length)
{
    for (auto* value : { &truePeakValue, &momentaryValue, &shortTermValue, &rmsValue })
        value->setHoldLength (length);
}

void KoluLoudnessSuiteAudioProcessorEditor::resized()
{
    reportingFailures (processor, [this] { layOut(); });
}

void KoluLoudnessSuiteAudioProcessorEditor::layOut()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const bool expanded = processor.IsViewExpanded.load();
    const bool audioSuite = processor.isAudioSuite;

    timerRateHz = expanded ? 20 : 10;
    setHoldLengths (expanded ? 18 : 10);
    setIcon (expandButton, expanded ? Icons::Icon::collapse : Icons::Icon::expand);
    if (!isTimerRunning() || getTimerInterval() != 1000 / timerRateHz)
        startTimerHz (timerRateHz);

    backgroundGradient =
        juce::ColourGradient (juce::Colour (0xff23183e), 0.0f, 0.0f, juce::Colour (0xff080016), 0.0f, (float) H, false);

    const int E = audioSuite ? 84 : 168;
    title.setBounds (10, 10, W - E > 120 ? 110 : 20, 20);
    int x = W - E;
    std::vector<juce::Component*> header{ &scaleButton };
    if (!audioSuite)
    {
        header.push_back (&playPauseButton);
        header.push_back (&syncButton);
    }
    header.push_back (&resetButton);
    header.push_back (&menuButton);
    if (!audioSuite)
        header.push_back (&expandButton);
    for (auto* button : header)
    {
        button->setBounds (x, 10, 20, 20);
        x += 28;
    }

    presetComboBox.setBounds (W - 240, 40, 190, 20);
    const auto B = presetComboBox.getBottom();
    const auto boxLeft = (float) (W - 240) + 0.5f;
    setFrame (integratedBox, { boxLeft, (float) B, 189.0f, 75.0f }, juce::Colours::transparentBlack);

    integratedTitleLabel.setBounds (W - 239, B, 250, 25);
    complianceIndicator.setTransform (juce::AffineTransform::translation ((float) (W - 105), (float) (B + 8)));
    integratedDetailLabel.setBounds (W - 98, B + 4, 50, 30);
    channelConfigurationLabel.setBounds ((int) (boxLeft + 189.0f), B + 4, 45, 30);
    integratedValueLabel.setBounds (W - 245, B, 125, 100);

    integratedUnitLabel.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    integratedUnitLabel.setBounds (27 - integratedValueLabel.getBottom(), W - 132, 30, 12);

    const auto R = (float) B + 75.0f;
    const auto Ri = (int) R;
    rangeTitleLabel.setBounds (W - 105, Ri - 47, 70, 12);
    unstableLabel.setBounds (W - 75, Ri - 47, 70, 12);
    loudnessRangeValueLabel.setBounds (W - 110, Ri - 43, 70, 50);
    setFrame (loudnessRangeBox,
              juce::Rectangle<float>::leftTopRightBottom ((float) (W - 110), R - 51.0f, (float) W - 10.5f, R - 1.0f),
              boxFill);
    setFrame (limiterBox,
              juce::Rectangle<float>::leftTopRightBottom ((float) (W - 110), R - 1.0f, (float) W - 10.5f, R + 19.0f),
              boxFill);
    loudnessRangeUnitLabel.setBounds (W - 45, Ri - 18, 30, 12);
    const auto rangeBox = loudnessRangeBox.getBounds();
    limiterSwitch.setBounds (rangeBox.getX() + 8, rangeBox.getBottom() + 6, rangeBox.getWidth() - 4, 9);

    // An offline instance keeps its offset box reachable in either layout; it always has the expanded size.
    if (audioSuite)
        timeEditor.setBounds (10, H - 45, 165, 35);

    if (expanded)
    {
        visualization.backgroundGradient = backgroundGradient;
        visualization.historyView.backgroundGradient = backgroundGradient;
        visualization.setBounds (10, 40, W - 120, H - 50);
        visualization.setVisible (true);
        if (isResizable())
            setResizeLimits (audioSuite ? collapsedWidth : 260, 390, resizeLimit, resizeLimit);
        const auto T = limiterBox.getBounds().getBottom();
        int y = T + 2;
        for (auto* button : { &truePeakButton, &shortTermButton, &momentaryButton, &rmsButton })
        {
            button->setBounds (W - 110, y, 100, 50);
            y += 50;
        }
        liveMaxSwitch.setBounds (rmsButton.getRight() - 30, rmsButton.getBottom() + 2, 30, 12);
    }
    else
    {
        visualization.setVisible (false);
        liveMaxSwitch.setBounds (presetComboBox.getX() - 40, presetComboBox.getY(), 30, 10);
        const auto C = presetComboBox.getY();
        const auto P = std::max (0, (integratedValueLabel.getBottom() - C - 10) / 3);
        truePeakButton.setBounds (10, C + 10, 100, P);
        shortTermButton.setBounds (10, C + P + 20, 100, P);
        momentaryButton.setBounds (120, C + 10, 100, P);
        rmsButton.setBounds (120, C + P + 20, 100, P);
    }

    if (audioSuite)
    {
        renderHelpButton.setBounds (W - 50, H - 10, 20, 10);
        analyseHelpButton.setBounds (W - 230, H - 10, 20, 10);
        offsetHelpButton.setBounds (W - 100, H - 10, 20, 10);
    }
}

void KoluLoudnessSuiteAudioProcessorEditor::blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel,
                                                                                      bool visible)
{
    if (panel != nullptr)
        panelSizing.panelVisibilityChanged (*panel, visible);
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

void KoluLoudnessSuiteAudioProcessorEditor::buttonClicked (juce::Button* button)
{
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
    struct Series
    {
        ValueIndicatorButton& button;
        const char* key;
    };
    const Series series[] = { { shortTermButton, "shortterm" },
                              { momentaryButton, "momentary" },
                              { truePeakButton, "truepeak" },
                              { rmsButton, "rms" } };
    for (const auto& [seriesButton, key] : series)
        if (button == &seriesButton)
        {
            visualization.historyView.clickedButton (key);
            // The history view's flags are in the order short-term, momentary, true peak, RMS.
            for (int i = 0; i < 4; ++i)
                series[i].button.setOn (visualization.historyView.graphVisible[i]);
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

void KoluLoudnessSuiteAudioProcessorEditor::buttonStateChanged (juce::Button* button)
{
    struct Series
    {
        juce::Button& button;
        const char* key;
    };
    const Series series[] = { { shortTermButton, "shortterm" },
                              { momentaryButton, "momentary" },
                              { truePeakButton, "truePeak" },
                              { rmsButton, "rms" } };
    for (const auto& [seriesButton, key] : series)
        if (button == &seriesButton)
            visualization.historyView.emphasise (key, seriesButton.getState() == juce::Button::buttonOver);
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
        panelSizing.registerPanel (*chooser, 500, 400, *this);
        chooser->setAlwaysOnTop (true);
        addChildComponent (*chooser);
    }
    showSessionFileChooser (*chooser);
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

void KoluLoudnessSuiteAudioProcessorEditor::openSettingsWindow()
{
    if (settingsWindow == nullptr)
    {
        settingsWindow = std::make_unique<SettingsWindow> (
            [this] (MeterPreset preset, WarningSettings warnings, int rmsWindowMs, ChannelConfigurationType type)
            { settingsWindowUpdated (preset, warnings, rmsWindowMs, type); },
            processor.settings);
        settingsWindow->reportProblem = [this] (const juce::String& problem) { showNotice (problem); };
        panelSizing.registerPanel (*settingsWindow, SettingsWindow::panelWidth, SettingsWindow::panelHeight, *this);
        settingsWindow->setAlwaysOnTop (true);
        addChildComponent (*settingsWindow);
    }
    fillSettingsWindow (*settingsWindow, processor);
    settingsWindow->show();
}

void KoluLoudnessSuiteAudioProcessorEditor::openInformationWindow()
{
    if (informationWindow == nullptr)
    {
        informationWindow = std::make_unique<analyser::InformationWindow> (processor);
        panelSizing.registerPanel (*informationWindow, 450, 460, *this);
        informationWindow->setAlwaysOnTop (true);
        addChildComponent (*informationWindow);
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
            channelConfigurationLabel.setText (ChannelConfiguration::GetShortDescriptionFromConfigurationType (type),
                                               juce::dontSendNotification);
            channelConfigurationLabel.setTooltip (ChannelConfiguration::GetStringFromChannelConfigurationType (type));
            processor.SetCurrentPreset (juce::String (preset.Name));
            processor.resetMeter (preset, warnings, rmsWindowMs, type);
            setRelativeScale();
        });
}

void KoluLoudnessSuiteAudioProcessorEditor::setButtonLabels()
{
    const bool maxima = processor.ShowMaxValues.load();
    const auto prefix = juce::String (maxima ? "Max " : "");
    truePeakButton.captionLabel.setText (prefix + "True Peak", juce::dontSendNotification);
    rmsButton.captionLabel.setText (prefix + "RMS", juce::dontSendNotification);
    shortTermButton.captionLabel.setText (prefix + "Short Term", juce::dontSendNotification);
    momentaryButton.captionLabel.setText (prefix + "Momentary", juce::dontSendNotification);
}

void KoluLoudnessSuiteAudioProcessorEditor::setRelativeScale()
{
    auto& converter = *visualization.converter;
    const bool relative = processor.IsRelativeScale.load();
    converter.labelOffset = relative ? -processor.getCurrentPreset().preset.TargetIntegratedLoudness : 0.0f;
    converter.notifyVerticalScalingChanged();
    setIcon (scaleButton, relative ? Icons::Icon::relativeScale : Icons::Icon::absoluteScale);
}

void KoluLoudnessSuiteAudioProcessorEditor::setSyncPlayButtons()
{
    SyncPlayButtons::setSyncPlayButtons (syncButton, playPauseButton, processor.IsSynchronisedToHost.load(),
                                         processor.meteringActive.load());
}

juce::String KoluLoudnessSuiteAudioProcessorEditor::relativeText (float value, float target)
{
    const auto difference = value - target;
    return difference > 0.0f ? "+" + juce::String (difference, 1) : juce::String (difference, 1);
}

juce::String KoluLoudnessSuiteAudioProcessorEditor::absoluteText (float value) { return juce::String (value, 1); }

void KoluLoudnessSuiteAudioProcessorEditor::timerCallback()
{
    const juce::MessageManagerLock framework;
    reportingFailures (processor, [this] { tick(); });
}

void KoluLoudnessSuiteAudioProcessorEditor::tick()
{
    if (processor.exceptionStatus.exceptionOccurred.load())
    {
        ErrorPanel::showOnce (errorWindow, processor.exceptionStatus.getExceptionMessage());
        return;
    }

    followPointerWithOffsetBox (isMouseOver (true));

    const auto meter = processor.getMeter();
    if (meter == nullptr)
        return;

    visualization.update();
    updateReadings (*meter, processor.getCurrentPreset());
    updateLimiterSwitch();
}

void KoluLoudnessSuiteAudioProcessorEditor::updateReadings (LoudnessMeter& m, const MeterWarningPreset& chosen)
{
    if (processor.meteringActive.load())
    {
        const auto positionMs = m.getCurrentPositionInMs();
        momentaryValue.updateFromHistory (m.momentaryHistory, positionMs,
                                          Visualization::highestOf (m.momentaryDisplay, m.momentaryDisplayMutex));
        shortTermValue.updateFromHistory (m.shortTermHistory, positionMs,
                                          Visualization::highestOf (m.shortTermDisplay, m.shortTermDisplayMutex));
        truePeakValue.hold (Visualization::highestOf (m.truePeakDisplay, m.truePeakDisplayMutex));
        rmsValue.updateFromHistory (m.rmsHistory, positionMs,
                                    Visualization::highestOf (m.rmsDisplay, m.rmsDisplayMutex));
    }
    else
    {
        for (auto* value : { &truePeakValue, &rmsValue, &momentaryValue, &shortTermValue })
            value->decay();
    }

    const auto& warnings = chosen.warnings;
    auto preset = chosen.preset;
    const auto target = preset.TargetIntegratedLoudness;
    const bool maxima = processor.ShowMaxValues.load();
    const bool relative = processor.IsRelativeScale.load();
    const auto loudnessText = [&] (float v) { return relative ? relativeText (v, target) : absoluteText (v); };

    {
        const auto v = maxima ? EmptyReading::maximumOf (m.momentaryHistory) : momentaryValue.heldValue;
        momentaryButton.valueLabel.setText (loudnessText (v), juce::dontSendNotification);
        momentaryButton.setValueWarning (v > warnings.MaxMomentaryLoudness   ? ValueIndicatorButton::tooHigh
                                         : v < warnings.MinMomentaryLoudness ? ValueIndicatorButton::tooLow
                                         : !isEmpty (m.momentaryWarnings)    ? ValueIndicatorButton::warning
                                                                             : ValueIndicatorButton::hidden);
    }
    {
        const auto v = maxima ? EmptyReading::maximumOf (m.shortTermHistory) : shortTermValue.heldValue;
        shortTermButton.valueLabel.setText (loudnessText (v), juce::dontSendNotification);
        shortTermButton.setValueWarning (!isEmpty (m.shortTermErrors)        ? ValueIndicatorButton::error
                                         : v > warnings.MaxShortTermLoudness ? ValueIndicatorButton::tooHigh
                                         : v < warnings.MinShortTermLoudness ? ValueIndicatorButton::tooLow
                                         : !isEmpty (m.shortTermWarnings)    ? ValueIndicatorButton::warning
                                                                             : ValueIndicatorButton::hidden);
    }
    {
        const auto v = maxima ? EmptyReading::maximumOf (m.truePeakHistory) : truePeakValue.heldValue;
        truePeakButton.valueLabel.setText (absoluteText (v), juce::dontSendNotification);
        truePeakButton.setValueWarning (!isEmpty (m.truePeakErrors)                      ? ValueIndicatorButton::error
                                        : truePeakValue.heldValue > warnings.MaxTruePeak ? ValueIndicatorButton::tooHigh
                                        : !isEmpty (m.truePeakWarnings)                  ? ValueIndicatorButton::warning
                                                                        : ValueIndicatorButton::hidden);
    }
    {
        const auto v = maxima ? EmptyReading::maximumOf (m.rmsHistory) : rmsValue.heldValue;
        rmsButton.valueLabel.setText (absoluteText (v), juce::dontSendNotification);
        rmsButton.setValueWarning (v > warnings.MaxRMS        ? ValueIndicatorButton::tooHigh
                                   : v < warnings.MinRMS      ? ValueIndicatorButton::tooLow
                                   : !isEmpty (m.rmsWarnings) ? ValueIndicatorButton::warning
                                                              : ValueIndicatorButton::hidden);
    }

    updateCompliance (m.integratedLoudnessState.load(), relative);

    loudnessRangeValueLabel.setText (EmptyReading::rangeText (m.loudnessRange.load()), juce::dontSendNotification);
    unstableLabel.setVisible (!m.loudnessRangeStable.load());

    const auto relativeUnit = getLoudnessUnit (preset);
    const auto fullScaleUnit = getFullScaleLoudnessUnit (preset);
    loudnessRangeUnitLabel.setText (relativeUnit, juce::dontSendNotification);
    const auto& unit = relative ? relativeUnit : fullScaleUnit;
    integratedUnitLabel.setText (unit, juce::dontSendNotification);
    shortTermButton.unitLabel.setText (unit, juce::dontSendNotification);
    momentaryButton.unitLabel.setText (unit, juce::dontSendNotification);
    truePeakButton.unitLabel.setText ("dbTP", juce::dontSendNotification);
    rmsButton.unitLabel.setText ("dbFS", juce::dontSendNotification);

    const auto integrated = m.integratedLoudness.load();
    if (relative)
    {
        integratedDetailLabel.setText (absoluteText (integrated) + " " + fullScaleUnit, juce::dontSendNotification);
        integratedValueLabel.setText (relativeText (integrated, target), juce::dontSendNotification);
    }
    else
    {
        integratedDetailLabel.setText (relativeText (integrated, target) + " " + relativeUnit,
                                       juce::dontSendNotification);
        integratedValueLabel.setText (absoluteText (integrated), juce::dontSendNotification);
    }
}

KoluLoudnessSuiteAudioProcessorEditor::ComplianceMark
KoluLoudnessSuiteAudioProcessorEditor::complianceMark (int state, bool relative)
{
    ComplianceMark mark{ {}, alertColour };
    if (state == 1)
    {
        mark.path.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        mark.colour = complianceColour;
    }
    else if (relative)
        mark.path.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    else if (state == 0)
        mark.path.addTriangle (0.0f, 10.0f, 5.0f, 0.0f, 10.0f, 10.0f);
    else
        mark.path.addTriangle (0.0f, 0.0f, 5.0f, 10.0f, 10.0f, 0.0f);
    return mark;
}

void KoluLoudnessSuiteAudioProcessorEditor::updateCompliance (int state, bool relative)
{
    // Every mark is 10 wide, the compliant circle too; the path is rebuilt only when the mark changes.
    if (state == lastComplianceState && relative == lastComplianceRelative)
        return;
    lastComplianceState = state;
    lastComplianceRelative = relative;

    const auto [mark, colour] = complianceMark (state, relative);
    complianceIndicator.setFill (colour);
    complianceIndicator.setStrokeFill (colour);
    integratedDetailLabel.setColour (juce::Label::textColourId, colour);
    complianceIndicator.setPath (mark);
    setFrame (loudnessRangeBox, loudnessRangeBox.getRectangle().getBoundingBox(), boxFill);
}

void KoluLoudnessSuiteAudioProcessorEditor::updateLimiterSwitch()
{
    if (!processor.isAudioSuite)
    {
        limiterSwitch.setEnabled (true);
        limiterSwitch.setTooltip ("True Peak Limiter on/off");
        return;
    }
    limiterSwitch.setEnabled (false);
    limiterSwitch.setTooltip ("True Peak Limiter works automatically while rendering");
    const bool limiting = processor.IsLimiting.load();
    if (limiterSwitch.getToggleState() != limiting)
    {
        limiterSwitch.setToggleState (limiting, juce::dontSendNotification);
        limiterSwitch.repaint();
    }
}

juce::AudioProcessorEditor* createAnalyserEditor (KoluLoudnessSuiteAudioProcessor& processor)
{
    return new KoluLoudnessSuiteAudioProcessorEditor (processor);
}

} // namespace kolu
