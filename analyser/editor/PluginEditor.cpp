// The analyser window's frame: it builds the window from its parts, lays them out in the collapsed, expanded and
// offline forms, keeps the stored view state, and runs the timer that refreshes the display and the readings. What
// the controls and the menu do is in PluginEditorActions.cpp.
#include "PluginEditor.h"

#include "EditorLook.h"
#include "HeaderControls.h"
#include "SuiteTitle.h"
#include "pluginwindow/ErrorPanel.h"
#include "pluginwindow/SyncPlayButtons.h"

#include <algorithm>

namespace kolu
{
using namespace analyser;

// The order of the steps below matters. The settings file is read before initialize() fills the
// preset selector from the store's cache. The help panel and side menu are added before the first
// setSize. sizeShown is set only after the stored size is applied, so the sizes the window passes
// through while it is built are never written into the processor.
KoluLoudnessSuiteAudioProcessorEditor::KoluLoudnessSuiteAudioProcessorEditor (
    KoluLoudnessSuiteAudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow), processor (processorToShow),
      shortTermButton ("Short Term", HousePalette::shortTermBright, HousePalette::shortTermDark),
      truePeakButton ("True Peak", HousePalette::truePeakBright, HousePalette::truePeakDark),
      momentaryButton ("Momentary", HousePalette::momentaryBright, HousePalette::momentaryDark),
      rmsButton ("RMS", HousePalette::rmsBright, HousePalette::rmsDark),
      syncButton ("link", frameColour, hoverColour, hoverColour),
      playPauseButton ("playpause", frameColour, hoverColour, hoverColour),
      resetButton ("reset", frameColour, hoverColour, hoverColour),
      expandButton ("expandButton", frameColour, hoverColour, hoverColour),
      scaleButton ("scale", frameColour, hoverColour, hoverColour),
      menuButton ("menu", frameColour, hoverColour, hoverColour), visualization (processorToShow)
{
    // This is read once per call. It decides the header buttons, the offset box, the help buttons
    // and the minimum expanded width.
    const bool audioSuite = processor.isAudioSuite;

    styleHeaderButtons ({ syncButton, playPauseButton, resetButton, expandButton, scaleButton, menuButton });
    for (auto* button : { &shortTermButton, &truePeakButton, &momentaryButton, &rmsButton })
        addAndMakeVisible (button);
    // These three are added hidden; initialize() makes them visible only for instances that are
    // not offline.
    addChildComponent (syncButton);
    addChildComponent (playPauseButton);
    addChildComponent (expandButton);
    addAndMakeVisible (resetButton);
    setFrame (loudnessRangeBox, {}, boxFill);
    setFrame (integratedBox, {}, juce::Colours::transparentBlack);
    setFrame (limiterBox, {}, boxFill);

    openGLContext.attachTo (*this);
    setLookAndFeel (&lookAndFeel.get());
    // One short look at the settings file; everything the window shows from it comes from this reading, or from
    // the last one when the file is held.
    const auto settingsNotice = readSettingsFile();
    // initialize() lists the presets from the store's cached copy, which the reading just above
    // has brought up to date where it could.
    initialize();

    // Added before the window takes its size, so that the closed menu starts off its right edge.
    addChildComponent (helpWindow);
    helpWindow.setAlwaysOnTop (true);
    addAndMakeVisible (sidePanel);
    sidePanel.setLookAndFeel (&lookAndFeel.get());
    sideMenu.addActionListener (this);

    setResizable (true, true);
    // These limits hold only until the first layOut. In the expanded layout, layOut raises the
    // minimum height to 390.
    setResizeLimits (260, collapsedHeight, resizeLimit, resizeLimit);

    // A stored size is brought within the limits: a state from elsewhere may hold anything.
    if (processor.IsViewExpanded.load() || audioSuite)
    {
        auto width = processor.WindowWidth.load();
        // An offline instance is never narrower than the collapsed width. For example, a stored
        // width of 300 becomes 475 before the limits are applied.
        if (audioSuite && width < collapsedWidth)
            width = collapsedWidth;
        const auto size = OverlayPanelSizing::withinResizeLimits (*this, width, processor.WindowHight.load());
        // This calls resized() and so layOut(). storeWindowSize() still does nothing here, because
        // sizeShown is false.
        setSize (size.x, size.y);
    }
    else
    {
        // The collapsed form always has the fixed 475 x 165 size. The stored expanded size stays
        // in the processor for the next expansion.
        setSize (collapsedWidth, collapsedHeight);
    }
    // From here on every change of size is the user's (or the host's) and goes into the processor at once.
    sizeShown = true;
    // This writes back the size actually taken, clamped by the limits, but only when the view is
    // expanded.
    storeWindowSize();

    // There is no notification, so buttonClicked does not write the same value back into the
    // processor.
    limiterSwitch.setToggleState (processor.IsLimiting.load(), juce::dontSendNotification);
    // These are the four solo flags the destructor writes from the history view's graphVisible, in
    // the same order.
    valueSeries.show ({ processor.IsButton1Solo.load(), processor.IsButton2Solo.load(), processor.IsButton3Solo.load(),
                        processor.IsButton4Solo.load() });

    // This applies the current preset's target to the graphs' labels and picks the scale button's
    // icon.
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
    liveMaxSwitch.addListener (this);

    setOpaque (true);
    panelSizing.registerPanel (errorWindow, 300, 400, *this);
    panelSizing.registerPanel (dialogueBox, 300, 200, *this);
    dialogueBox.setAlwaysOnTop (true);

    // With neither a chosen layout nor a meter, the default layout is used for at least one input.
    // For example, 0 inputs gives the default for 1.
    ErrorPanel::reportingFailures (
        processor,
        [this]
        {
            // The layout chosen in the processor, else the meter's, else the default for the
            // inputs: asking the settings store here could wait for the file or throw.
            auto type = processor.getCurrentChannelConfiguration();
            if (!type.has_value())
                if (const auto meter = processor.getMeter())
                    type = meter->channelConfiguration.type;
            showChannelConfiguration (type.value_or (LoudnessAnalyserPluginSettings::GetDefaultChannelConfiguration (
                std::max (1, processor.getTotalNumInputChannels()))));
        });

    // Offline instances always show maximum values: the flag is forced before the switch reads it.
    if (audioSuite)
        processor.ShowMaxValues.store (true);
    // This sends a notification so that buttonClicked stores the state and sets the value buttons'
    // captions to match.
    liveMaxSwitch.setToggleState (processor.ShowMaxValues.load(), juce::sendNotification);
    setButtonLabels();
    // The notice comes last, once the question panel has been added and registered for sizing.
    if (settingsNotice.isNotEmpty())
        showNotice (settingsNotice);
}

KoluLoudnessSuiteAudioProcessorEditor::~KoluLoudnessSuiteAudioProcessorEditor()
{
    // No tick may run while the view state is written back and the GL context detached.
    stopTimer();
    processor.VerticalScaling.store (visualization.converter->verticalScaling);
    processor.HorizontalScaling.store (visualization.converter->horizontalScaling);
    storeWindowSize();
    // Index 0 to 3 goes to IsButton1Solo to IsButton4Solo, the order in which the constructor
    // reads them back.
    const auto& visible = visualization.historyView.graphVisible;
    processor.IsButton1Solo.store (visible[0]);
    processor.IsButton2Solo.store (visible[1]);
    processor.IsButton3Solo.store (visible[2]);
    processor.IsButton4Solo.store (visible[3]);

    // The context is detached before the look is cleared.
    openGLContext.detach();
    // This releases the window's own use of the shared look before the reference count is checked
    // below.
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
    for (juce::Button* button : std::initializer_list<juce::Button*>{
             &shortTermButton, &truePeakButton, &momentaryButton, &rmsButton, &syncButton, &playPauseButton,
             &resetButton, &limiterSwitch, &scaleButton, &expandButton, &menuButton })
        button->addListener (this);
    styleSwitches (liveMaxSwitch, limiterSwitch);

    // This makes the shared look the process default. The destructor removes it again when the
    // last window goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());

    if (!audioSuite)
    {
        syncButton.setVisible (true);
        playPauseButton.setVisible (true);
        expandButton.setVisible (true);
    }

    readings.style();
    for (auto* label : { &integratedTitleLabel, &integratedUnitLabel, &integratedValueLabel, &integratedDetailLabel })
        addAndMakeVisible (label);
    setSyncPlayButtons();

    addAndMakeVisible (integratedBox);
    addAndMakeVisible (presetComboBox);
    // Item IDs start at 1. A failure while reading the stored presets is handled by
    // ErrorPanel::reportingFailures, as for layout and ticks.
    ErrorPanel::reportingFailures (
        processor, [this] { presetComboBox.addItemList (presetNamesFor (processor.settings.getCachedPresets()), 1); });
    // The selector's first text is set before the window listens to it.
    showMeterPreset();
    presetComboBox.addListener (this);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &loudnessRangeBox, &limiterBox, &rangeTitleLabel, &loudnessRangeUnitLabel, &loudnessRangeValueLabel })
        addAndMakeVisible (child);
    addChildComponent (unstableLabel);
    addAndMakeVisible (complianceIndicator);
    complianceIndicator.setAlwaysOnTop (true);

    // This is a starting value; the first layOut sets 18 (expanded) or 10 (collapsed).
    readings.setHoldLengths (20);

    addAndMakeVisible (scaleButton);
    addAndMakeVisible (menuButton);
    valueSeries.markButtons();

    styleLabel (channelConfigurationLabel, channelConfigurationLabel.getFont(), frameColour,
                juce::Justification::topLeft);
    // This lets the label squeeze its text almost without limit instead of cutting it short.
    channelConfigurationLabel.setMinimumHorizontalScale (0.001f);
    addAndMakeVisible (channelConfigurationLabel);
    addAndMakeVisible (limiterSwitch);

    styleOfflineHelpButtons (analyseHelpButton, renderHelpButton, offsetHelpButton);
    for (auto* helpButton : { &analyseHelpButton, &renderHelpButton, &offsetHelpButton })
    {
        addChildComponent (helpButton);
        helpButton->setVisible (audioSuite);
    }

    // This overrides the 700 ms the tooltip window member was built with.
    tooltipWindow.setMillisecondsBeforeTipAppears (200);
}

void KoluLoudnessSuiteAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setGradientFill (backgroundGradient);
    g.fillAll();
}

void KoluLoudnessSuiteAudioProcessorEditor::resized()
{
    // Layout failures go through the same error reporting as ticks. The size is stored only after
    // the layout has set the limits.
    ErrorPanel::reportingFailures (processor, [this] { layOut(); });
    storeWindowSize();
}

void KoluLoudnessSuiteAudioProcessorEditor::storeWindowSize()
{
    // A host saves its state while the window is open: the size is kept as it changes, not only when the window
    // closes. Collapsed, the stored size stays the expanded one; never the size a panel grew the window to.
    if (!sizeShown || !processor.IsViewExpanded.load())
        return;
    const auto size = panelSizing.getSizeToStore();
    processor.WindowHight.store (size.y);
    processor.WindowWidth.store (size.x);
}
void KoluLoudnessSuiteAudioProcessorEditor::layOut()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const bool expanded = processor.IsViewExpanded.load();
    const bool audioSuite = processor.isAudioSuite;

    // The timer is restarted only when its interval must change, 50 ms expanded or 100 ms
    // collapsed. Without this check, a stream of resizes would keep putting the next tick off.
    timerRateHz = expanded ? 20 : 10;
    readings.setHoldLengths (expanded ? 18 : 10);
    setIcon (expandButton, expanded ? Icons::Icon::collapse : Icons::Icon::expand);
    if (!isTimerRunning() || getTimerInterval() != 1000 / timerRateHz)
        startTimerHz (timerRateHz);

    backgroundGradient =
        juce::ColourGradient (juce::Colour (0xff23183e), 0.0f, 0.0f, juce::Colour (0xff080016), 0.0f, (float) H, false);

    // E is the header strip's width from the right edge, at 28 px per button. Offline there are 3
    // buttons (84); otherwise there are 6 (168). At W = 475, 475 - 168 = 307 > 120, so the title
    // is 110 wide.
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

    // The selector's bottom B is 60. The integrated box starts half a pixel inside, at W - 239.5,
    // and is 189 x 75.
    presetComboBox.setBounds (W - 240, 40, 190, 20);
    const auto B = presetComboBox.getBottom();
    const auto boxLeft = (float) (W - 240) + 0.5f;
    setFrame (integratedBox, { boxLeft, (float) B, 189.0f, 75.0f }, juce::Colours::transparentBlack);

    integratedTitleLabel.setBounds (W - 239, B, 250, 25);
    complianceIndicator.setTransform (juce::AffineTransform::translation ((float) (W - 105), (float) (B + 8)));
    integratedDetailLabel.setBounds (W - 98, B + 4, 50, 30);
    channelConfigurationLabel.setBounds ((int) (boxLeft + 189.0f), B + 4, 45, 30);
    integratedValueLabel.setBounds (W - 245, B, 125, 100);

    // Rotated by -90 degrees, the label's bounds are given in turned coordinates: (x, y) is drawn
    // at (y, -x). With the value label's bottom at B + 100 = 160, it covers x from W - 132 to W -
    // 120 and y from 103 to 133, reading upward.
    integratedUnitLabel.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    integratedUnitLabel.setBounds (27 - integratedValueLabel.getBottom(), W - 132, 30, 12);

    // R is the integrated box's bottom (135 with B = 60). The range box runs from 84 to 134, and
    // the limiter box from 134 to 154, so the two share one edge.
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

    // The display fills all but the 110 px readings column on the right. The value buttons stack
    // 50 px apart below the limiter box: true peak, short term, momentary, then RMS.
    if (expanded)
    {
        visualization.backgroundGradient = backgroundGradient;
        visualization.historyView.backgroundGradient = backgroundGradient;
        visualization.setBounds (10, 40, W - 120, H - 50);
        visualization.setVisible (true);
        // The 390 minimum height applies only to a resizable window. toggleExpanded lowers it
        // before collapsing.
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
        // P is a third of the space from 10 below the selector's top to the value label's bottom.
        // With C = 40 and a bottom of 160, (160 - 40 - 10) / 3 = 36, giving two rows of two
        // buttons. A negative result becomes 0.
        visualization.setVisible (false);
        liveMaxSwitch.setBounds (presetComboBox.getX() - 40, presetComboBox.getY(), 30, 10);
        const auto C = presetComboBox.getY();
        const auto P = std::max (0, (integratedValueLabel.getBottom() - C - 10) / 3);
        truePeakButton.setBounds (10, C + 10, 100, P);
        shortTermButton.setBounds (10, C + P + 20, 100, P);
        momentaryButton.setBounds (120, C + 10, 100, P);
        rmsButton.setBounds (120, C + P + 20, 100, P);
    }

    // The three help buttons sit along the bottom edge, 10 px high.
    if (audioSuite)
    {
        renderHelpButton.setBounds (W - 50, H - 10, 20, 10);
        analyseHelpButton.setBounds (W - 230, H - 10, 20, 10);
        offsetHelpButton.setBounds (W - 100, H - 10, 20, 10);
    }
}

void KoluLoudnessSuiteAudioProcessorEditor::setButtonLabels() { readings.setCaptions (processor.ShowMaxValues.load()); }

// The relative scale labels values against the preset's target: a target of -23 gives a label
// offset of 23. The notification lets the graphs redraw with it.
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

void KoluLoudnessSuiteAudioProcessorEditor::timerCallback()
{
    const juce::MessageManagerLock framework;
    // Anything a tick throws goes through ErrorPanel::reportingFailures, under the message
    // manager's lock.
    ErrorPanel::reportingFailures (processor, [this] { tick(); });
}

void KoluLoudnessSuiteAudioProcessorEditor::tick()
{
    // Once the processor has recorded an error, every tick shows the error panel and returns
    // before touching the meter. This is what stops the display.
    if (processor.exceptionStatus.exceptionOccurred.load())
    {
        ErrorPanel::showOnce (errorWindow, processor.exceptionStatus.getExceptionMessage());
        return;
    }

    // This runs before the meter check, so the offset box follows the pointer even while there is
    // no meter.
    followPointerWithOffsetBox (isMouseOver (true));

    // The meter is fetched once per tick. A null meter leaves the display and readings as they
    // were.
    const auto meter = processor.getMeter();
    if (meter == nullptr)
        return;

    visualization.update();
    readings.update (*meter, processor.getCurrentPreset(), processor.meteringActive.load(),
                     processor.ShowMaxValues.load(), processor.IsRelativeScale.load());
    // This runs each tick, so limiter changes made by a session load or by the processor appear
    // without a click.
    showLimiterSwitchState (limiterSwitch, processor.isAudioSuite, processor.IsLimiting.load());
}

juce::AudioProcessorEditor* createAnalyserEditor (KoluLoudnessSuiteAudioProcessor& processor)
{
    // Following the usual editor convention, the caller owns the returned window.
    return new KoluLoudnessSuiteAudioProcessorEditor (processor);
}

} // namespace kolu
