/*
 * The limiter's plugin window: it styles the readout labels, buttons, release controls and the
 * pre-gain and threshold sliders laid over a visualization, ties the controls to the processor's
 * parameter tree through attachments, and keeps the window size and expanded state in the
 * processor. A timer at 10 or 20 Hz, set by layOut, calls refresh, which shows the error panel
 * when an exception was recorded and otherwise feeds the engine's recent true peak and gain
 * reduction through hold objects into the value labels. resized and timerCallback run their work
 * inside ErrorPanel::reportingFailures. The destructor stops the timer, saves size and scalings,
 * removes listeners, drops the attachments and detaches the look-and-feels.
 */
#include "KoluLimiterAudioProcessorEditor.h"

#include "display/ProductTitleImage.h"
#include "history/HistoryValue.h"
#include "icons/Icons.h"
#include "look/Fonts.h"
#include "look/HousePalette.h"
#include "pluginwindow/ErrorPanel.h"
#include "pluginwindow/SyncPlayButtons.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolu
{

namespace
{
using readings::minusInfinity;

const juce::Colour lightText = HousePalette::mainText;
const juce::Colour frame = HousePalette::frame;

// The path replaces the shape without resizing the button, keeps its proportions and draws a drop
// shadow.
void setIcon (juce::ShapeButton& button, Icons::Icon icon)
{
    button.setShape (Icons::getPath (icon), false, true, true);
}

// Captions take no clicks, so they never block the controls and display beneath them.
void styleCaption (juce::Label& label, const juce::String& text, juce::Colour colour, juce::Justification justification,
                   juce::Font font)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setFont (font);
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

// thresholdSlider is built from visualization's converter, so this relies on visualization being
// declared before thresholdSlider.
KoluLimiterAudioProcessorEditor::KoluLimiterAudioProcessorEditor (KoluLimiterAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      releaseCurveItems (processorToUse.releaseCurveNames), syncButton ("link", lightText, frame, lightText),
      playPauseButton ("playpause", lightText, frame, lightText), resetButton ("reset", frame, lightText, lightText),
      infoButton ("infoButton", frame, lightText, lightText),
      expandButton ("expandButton", frame, lightText, lightText), visualization (processorToUse),
      thresholdSlider (visualization.converter), informationWindow (processorToUse)
{
    // Colours and captions.
    limiterLookAndFeel.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff23183e));
    limiterLookAndFeel.setColour (juce::Slider::trackColourId, frame);
    limiterLookAndFeel.setColour (juce::Slider::textBoxOutlineColourId, frame);

    const auto small = Fonts::OpenSans.withHeight (12.0f);
    styleCaption (truePeakLabel, "True Peak", juce::Colour (0xcc00d0ce), juce::Justification::topLeft, small);
    styleCaption (gainReductionLabel, "Gain\nReduction", juce::Colour (0xccff2f6f), juce::Justification::topLeft,
                  small);
    styleCaption (truePeakUnitLabel, "dBFS", juce::Colour (0xb300d0ce), juce::Justification::centredLeft, small);
    styleCaption (gainReductionUnitLabel, "dB", juce::Colour (0xb3ff2f6f), juce::Justification::centredLeft, small);
    styleCaption (thresholdLabel, "Threshold", juce::Colours::orange, juce::Justification::topLeft, small);
    styleCaption (preGainLabel, "Pre\nGain", juce::Colour (0xff00d0ce), juce::Justification::topLeft,
                  juce::Font (12.0f));
    styleCaption (releaseLabel, "Release", juce::Colour (0xffac80ce), juce::Justification::topLeft, juce::Font (12.0f));
    // The caption ends at the frame's inner corner: no right margin, so the word keeps its width.
    releaseLabel.setBorderSize ({ 1, 5, 1, 0 });
    // The pre-gain and release captions are added in configureControls.
    for (auto* label :
         { &truePeakLabel, &gainReductionLabel, &truePeakUnitLabel, &gainReductionUnitLabel, &thresholdLabel })
        addAndMakeVisible (*label);

    truePeakValueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00d0ce));
    truePeakValueLabel.setJustificationType (juce::Justification::centredLeft);
    // Lets a long value squash horizontally rather than be cut short.
    truePeakValueLabel.setMinimumHorizontalScale (0.01f);
    gainReductionValueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff2f6f));
    gainReductionValueLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (truePeakValueLabel);
    addAndMakeVisible (gainReductionValueLabel);

    thresholdSlider.minMaxSlider.setTooltip ("Hold shift key to match gain");

    // Rendering, focus and the house look.
    openGL.attachTo (*this);
    setWantsKeyboardFocus (true);
    setLookAndFeel (&editorLookAndFeel);
    title.titleImage = productTitleImage ("TRUE PEAK LIMITER");
    addAndMakeVisible (title);
    addAndMakeVisible (visualization);

    syncButton.setTooltip ("Synchronize to DAW");
    playPauseButton.setTooltip ("Play/Pause");
    resetButton.setTooltip ("Reset metering\nWill clear all history and reset metering.");
    infoButton.setTooltip ("Show Plugin Information");
    expandButton.setTooltip ("Expand/Collapse View");

    // In AudioSuite the sync, play and expand buttons stay hidden; layOut places only reset and
    // info there.
    if (!processor.isAudioSuite)
    {
        addAndMakeVisible (syncButton);
        addAndMakeVisible (playPauseButton);
        addAndMakeVisible (expandButton);
    }
    addAndMakeVisible (resetButton);
    addAndMakeVisible (infoButton);
    // Every button gets the listener, visible or not; the destructor removes the same five.
    for (auto* button : { &syncButton, &playPauseButton, &resetButton, &infoButton, &expandButton })
        button->addListener (this);
    autoReleaseButton.addListener (this);

    setSyncPlayButtons();
    setIcon (resetButton, Icons::Icon::reset);
    setIcon (infoButton, Icons::Icon::information);

    thresholdSlider.minMaxSlider.setColour (juce::Slider::thumbColourId, juce::Colours::orange);
    thresholdSlider.setTextColour (juce::Colours::orange);
    readoutBox.setStrokeFill (frame);
    readoutBox.setStrokeThickness (1.0f);
    readoutBox.setFill (juce::Colours::transparentBlack);
    readoutBox.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (readoutBox);
    for (auto* label : { &truePeakValueLabel, &gainReductionValueLabel })
    {
        // Both readouts start at minusInfinity with one decimal until refresh writes held values.
        label->setText (juce::String (minusInfinity, 1), juce::sendNotification);
        label->setFont (Fonts::OpenSansLight.withHeight (40.0f));
    }

    panelSizing.registerPanel (informationWindow, 450, 460, *this);
    panelSizing.registerPanel (errorWindow, 300, 400, *this);

    // Size: expanded at the stored size, collapsed at the small panel.
    if (processor.isViewExpanded)
    {
        setResizable (true, true);
        setResizeLimits (collapsedWidth, collapsedHeight, largestSize, largestSize);
        // The stored size is clamped to the limits just set before use.
        const auto size = OverlayPanelSizing::withinResizeLimits (*this, processor.windowWidth, processor.windowHeight);
        setSize (size.x, size.y);
    }
    else
    {
        setResizable (false, false);
        setSize (collapsedWidth, collapsedHeight);
    }
    // From here on every change of size is the user's (or the host's) and goes into the processor at once.
    sizeShown = true;
    storeWindowSize();
    setOpaque (true);

    // Set before the listener is added, so the initial value reaches no sliderValueChanged.
    thresholdSlider.setThreshold (processor.thresholdDb.load());
    thresholdSlider.addListener (this);
    addAndMakeVisible (thresholdSlider);
    thresholdSlider.toBack();

    configureControls();

    auto& tree = processor.parameters;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Each attachment keeps a parameter of the tree and its control in step in both directions;
    // the IDs must match the tree's.
    sliderAttachments.add (new SliderAttachment (tree, "Threshold", thresholdSlider.lufsSlider));
    sliderAttachments.add (new SliderAttachment (tree, "PreGain", preGainSlider));
    sliderAttachments.add (new SliderAttachment (tree, "ReleaseTime", releaseTimeSlider));
    sliderAttachments.add (new SliderAttachment (tree, "AutoReleaseReactivity", reactivitySlider));
    buttonAttachments.add (
        new juce::AudioProcessorValueTreeState::ButtonAttachment (tree, "AutoRelease", autoReleaseButton));
    comboBoxAttachments.add (
        new juce::AudioProcessorValueTreeState::ComboBoxAttachment (tree, "ReleaseCurve", releaseCurveBox));
    // The attachments install the parameters' own texts; the editor's rules win from the start.
    limiter::installReleaseTextRules (releaseControls);
    preGainSlider.textFromValueFunction = limiter::preGainText;
    preGainSlider.updateText();

    addAndMakeVisible (preGainSlider);
    addChildComponent (informationWindow);
    addChildComponent (errorWindow);
    informationWindow.setAlwaysOnTop (true);
    errorWindow.setAlwaysOnTop (true);

    setIcon (expandButton, processor.isViewExpanded ? Icons::Icon::expanded : Icons::Icon::collapsed);

    // Set to the opposite of the toggle so the first refresh sees a change and calls
    // applyReleaseLayout.
    lastAutoReleaseState = !autoReleaseButton.getToggleState();
    // Registered for nested children too, so presses on the slider's text box also reach
    // mouseDown, which checks isParentOf.
    preGainSlider.addMouseListener (this, true);

    // The display fills the window below the buttons; the readouts, controls and their frames lie over
    // its top strip, so it goes behind them (the threshold slider, beside it, stays at the very back).
    visualization.toBack();
    thresholdSlider.toBack();

    // Lays everything out once, even if the setSize calls above left the size unchanged.
    resized();
}

KoluLimiterAudioProcessorEditor::~KoluLimiterAudioProcessorEditor()
{
    // First, so no refresh runs while the editor is being taken apart.
    stopTimer();

    storeWindowSize();
    // The host state keeps the scalings that the user dragged the scales to.
    if (const auto scalings = visualization.converter->getSaneScalings())
    {
        processor.verticalScaling = scalings->vertical;
        processor.horizontalScaling = scalings->horizontal;
    }

    openGL.detach();
    preGainSlider.removeMouseListener (this);
    thresholdSlider.removeListener (this);
    for (auto* button : { &syncButton, &playPauseButton, &resetButton, &infoButton, &expandButton })
        button->removeListener (this);
    autoReleaseButton.removeListener (this);

    // The attachments go while the controls they bind still exist.
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboBoxAttachments.clear();

    // Every control given limiterLookAndFeel is detached from it, so none still points at it when
    // it is destroyed.
    for (juce::Component* component :
         { static_cast<juce::Component*> (&preGainSlider), static_cast<juce::Component*> (&releaseCurveBox),
           static_cast<juce::Component*> (&releaseTimeSlider), static_cast<juce::Component*> (&reactivitySlider),
           static_cast<juce::Component*> (&autoReleaseButton) })
        component->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    // The shared look leaves the framework's default when the process's last limiter window goes.
}

void KoluLimiterAudioProcessorEditor::configureControls()
{
    // Steps of 0.1 dB between -20 and +20, matching the one decimal shown.
    preGainSlider.setRange (-20.0, 20.0, 0.1);
    preGainSlider.setSliderStyle (juce::Slider::LinearVertical);
    preGainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 38, 17);
    // The unit comes with the value's text: a suffix as well would read "4.5dBdB".
    preGainSlider.setNumDecimalPlacesToDisplay (1);
    preGainSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff00d0ce));
    preGainSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    preGainSlider.setLookAndFeel (&limiterLookAndFeel);
    // The value pops up beside the slider while dragging, shown within the editor, and vanishes
    // 2000 ms after the last change.
    preGainSlider.setPopupDisplayEnabled (true, true, this, 2000);
    preGainSlider.setSliderSnapsToMousePosition (false);

    limiter::styleReleaseControls (releaseControls, releaseCurveItems, limiterLookAndFeel);

    addAndMakeVisible (preGainLabel);
    addAndMakeVisible (releaseLabel);
    addAndMakeVisible (autoReleaseButton);
    addAndMakeVisible (releaseTimeSlider);
    addChildComponent (reactivitySlider);
    addAndMakeVisible (releaseCurveBox);
    addAndMakeVisible (releaseBracket);
}

bool KoluLimiterAudioProcessorEditor::isShiftHeld() const
{
    // Reads the keys' state at this moment, not the one of the last mouse or key event.
    return juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
}

void KoluLimiterAudioProcessorEditor::setSyncPlayButtons()
{
    // The buttons show the processor's atomic flags, so this runs after every change to either.
    SyncPlayButtons::setSyncPlayButtons (syncButton, playPauseButton, processor.IsSynchronisedToHost.load(),
                                         processor.limitingActive.load());
}

void KoluLimiterAudioProcessorEditor::paint (juce::Graphics& g)
{
    // backgroundGradient is built in layOut for the current height.
    g.setGradientFill (backgroundGradient);
    g.fillAll();
}

void KoluLimiterAudioProcessorEditor::resized()
{
    ErrorPanel::reportingFailures (processor, [this] { layOut(); });
    // After the layout, so a nested collapse inside layOut has already set the final size.
    storeWindowSize();
}

void KoluLimiterAudioProcessorEditor::storeWindowSize()
{
    // A host saves its state while the window is open: the size is kept as it changes, not only when the window
    // closes. Collapsed, the stored size stays the expanded one; with a panel open, the size from before it grew.
    if (!sizeShown || !processor.isViewExpanded.load())
        return;
    const auto size = panelSizing.getSizeToStore();
    processor.windowWidth = size.x;
    processor.windowHeight = size.y;
}

void KoluLimiterAudioProcessorEditor::layOut()
{
    const auto expanded = processor.isViewExpanded.load();
    // The timer runs every 50 ms expanded and every 100 ms collapsed.
    refreshRateHz = expanded ? 20 : 10;
    truePeakHold.holdTicks = expanded ? 18 : 10;
    setIcon (expandButton, expanded ? Icons::Icon::expanded : Icons::Icon::collapsed);
    // Restarted only when the interval changes, since startTimer restarts the countdown and would
    // delay ticks on every resize.
    if (getTimerInterval() != 1000 / refreshRateHz)
        startTimer (1000 / refreshRateHz);

    auto w = getWidth();
    auto h = getHeight();

    // Too low for the display: the collapsed panel. The nested layout for the new size does the rest.
    if (h < collapsedHeight + 40 && (w != collapsedWidth || h != collapsedHeight))
    {
        setSize (collapsedWidth, collapsedHeight);
        return;
    }

    backgroundGradient = juce::ColourGradient (juce::Colour (0xff23183e), 0.0f, 0.0f, juce::Colour (0xff080016), 0.0f,
                                               static_cast<float> (h), false);

    const auto audioSuite = processor.isAudioSuite;
    // 28 px per button: two buttons (reset, info) take 56, five take 140, so the row starts at w -
    // d and the last button ends at w - 8.
    const auto d = audioSuite ? 56 : 140;
    // The title is 110 px wide only when more than 120 px remain left of the buttons, otherwise
    // 20.
    title.setBounds (10, 10, w - d > 120 ? 110 : 20, 20);

    auto x = w - d;
    const auto place = [&x] (juce::Component& button)
    {
        button.setBounds (x, 10, 20, 20);
        x += 28;
    };
    if (!audioSuite)
    {
        place (playPauseButton);
        place (syncButton);
    }
    place (resetButton);
    place (infoButton);
    if (!audioSuite)
        place (expandButton);

    const auto W = sideColumnWidth;
    // The box ends 10 px from the right edge, its width being the side column plus 90.
    const juce::Rectangle<float> boxArea (static_cast<float> (w - 100 - W), 40.0f, static_cast<float> (90 + W), 62.0f);
    const juce::Parallelogram<float> boxCorners (boxArea);
    // Set only when the corners change, so a resize that keeps them causes no update of the box.
    if (readoutBox.getRectangle() != boxCorners)
        readoutBox.setRectangle (boxCorners);
    const auto B = readoutBox.getBounds();
    // m is 40 px left of the box's left edge, the left margin of the pre-gain and release group.
    const auto m = w - 140 - W;

    // Integer division: a box 63 px high gives the slider 2 * 21 = 42 px.
    preGainSlider.setBounds (m + 5, B.getY() + 1, 35, 2 * (B.getHeight() / 3));
    preGainSlider.textFromValueFunction = limiter::preGainText;
    preGainSlider.setNumDecimalPlacesToDisplay (1);
    preGainSlider.updateText();
    preGainLabel.setBounds (preGainSlider.getX() - 3, preGainSlider.getY() + 1, 30, 2 * (B.getHeight() / 3));

    // The release group wraps round the readout box's lower left corner, its frame a few pixels off the box: the
    // caption stops left of the box, and the curve box sits in the controls' row below it instead of against it.
    const auto innerCorner = B.getBottomLeft() + juce::Point<int> (-releaseFrameGap, releaseFrameGap);
    // The caption runs from m + 2 to the inner corner, so it ends releaseFrameGap px left of the
    // box.
    releaseLabel.setBounds (m + 2, preGainLabel.getBottom(), innerCorner.x - (m + 2), B.getHeight() / 3 + 3);
    autoReleaseButton.setBounds (m + 8, releaseLabel.getBottom(), 15, 15);
    releaseTimeSlider.setBounds (autoReleaseButton.getRight(), releaseLabel.getBottom(), 35, 15);
    // Same bounds as the release time; reactivitySlider starts hidden (added with
    // addChildComponent).
    reactivitySlider.setBounds (autoReleaseButton.getRight(), releaseLabel.getBottom(), 35, 15);
    releaseCurveBox.setBounds (releaseTimeSlider.getRight(), releaseLabel.getBottom(), 70, 15);

    // c is the box's width and v a little under half of it: with a side column of 60, c = 150 and
    // v = 63, the true peak value spans w - 160 to w - 97 and the gain reduction value w - 78 to w
    // - 15.
    const auto c = W + 90;
    const auto v = static_cast<int> (static_cast<float> (c) / 2.0f - 12.0f);
    truePeakValueLabel.setBounds (w - 100 - W, 54, v, 48);
    truePeakLabel.setBounds (w - 100 - W, 40, c, 25);
    gainReductionValueLabel.setBounds (w - 81 - W + v, 54, v, 48);
    gainReductionLabel.setBounds (w - 81 - W + v, 40, c, 25);

    // Maps (x, y) to (y, -x), a quarter turn; bounds are given before the turn, so each 60-wide
    // label stands upright, centred on its caption's bottom edge, in a 12 px column from x = w -
    // 87 or w - 23.
    const juce::AffineTransform quarterTurn (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    truePeakUnitLabel.setTransform (quarterTurn);
    gainReductionUnitLabel.setTransform (quarterTurn);
    truePeakUnitLabel.setBounds (-30 - truePeakLabel.getBottom(), w - 87, 60, 12);
    gainReductionUnitLabel.setBounds (-30 - gainReductionLabel.getBottom(), w - 23, 60, 12);

    // A closed outline from the inner corner's height at the top, left, down below the controls,
    // right past the curve box and back up to the inner corner, wrapping the box's lower left
    // corner.
    juce::Path bracket;
    const auto top = static_cast<float> (releaseLabel.getY());
    const auto left = static_cast<float> (m + 5);
    const auto lower = static_cast<float> (autoReleaseButton.getBottom() + 5);
    const auto right = static_cast<float> (releaseCurveBox.getRight() + 2);
    const auto inner = innerCorner.toFloat();
    bracket.startNewSubPath (inner.x, top);
    bracket.lineTo (left, top);
    bracket.lineTo (left, lower);
    bracket.lineTo (right, lower);
    bracket.lineTo (right, inner.y);
    bracket.lineTo (inner);
    bracket.closeSubPath();
    releaseBracket.setPath (bracket);

    thresholdLabel.setBounds (B.getRight() - W, B.getBottom() - 1, W, 15);

    visualization.backgroundGradient = backgroundGradient;
    visualization.historyView.backgroundGradient = backgroundGradient;
    // Limits are re-applied only while resizable, as the collapsed view is fixed.
    if (isResizable())
        setResizeLimits (collapsedWidth, collapsedHeight, largestSize, largestSize);

    visualization.setBounds (10, 40, w - 20 - W, h - 50);
    visualization.setVisible (true);
    // The slider starts where the side column meets the box's bottom and runs down beside the
    // display, 5 px wider than the column.
    thresholdSlider.setBounds (B.getRight() - W, B.getBottom() - 1, W + 5,
                               visualization.getHeight() + 14 - B.getHeight());
    thresholdSlider.setVisible (true);
}

void KoluLimiterAudioProcessorEditor::applyReleaseLayout (bool automatic)
{
    limiter::applyReleaseLayout (releaseControls, automatic);
    // Kept so refresh calls this only when the toggle actually changes.
    lastAutoReleaseState = automatic;
    // Back in manual mode the bar shows the user's own release time again, not the automatic release's last one.
    if (!automatic)
        if (const auto* userTime = processor.parameters.getRawParameterValue ("ReleaseTime"))
            releaseTimeSlider.setValue (static_cast<double> (userTime->load()), juce::dontSendNotification);
}

void KoluLimiterAudioProcessorEditor::showAutomaticReleaseTime()
{
    // The automatic release's time is the engine's reading, shown in the release time's bar without a
    // notification: the slider's attachment never hears of it, so the host's release time stays the user's.
    if (!lastAutoReleaseState)
        return;
    // Nothing is shown when the engine has no reading; the value is set only when it differs,
    // sparing repaints.
    if (const auto ms = processor.getAutomaticReleaseMs())
        if (releaseTimeSlider.getValue() != static_cast<double> (*ms))
            releaseTimeSlider.setValue (static_cast<double> (*ms), juce::dontSendNotification);
}

void KoluLimiterAudioProcessorEditor::updateHold (limiter::ReadoutHold& hold, float newest)
{
    // The hold receives whether limiting is active along with the newest value.
    hold.update (processor.limitingActive.load(), newest);
}

void KoluLimiterAudioProcessorEditor::timerCallback()
{
    ErrorPanel::reportingFailures (processor, [this] { refresh(); });
}

void KoluLimiterAudioProcessorEditor::refresh()
{
    // Timer callbacks run on the message thread, where this lock is granted at once.
    const juce::MessageManagerLock framework;

    // Catches toggles from the button and from the host, via the attachment, alike.
    if (autoReleaseButton.getToggleState() != lastAutoReleaseState)
        applyReleaseLayout (autoReleaseButton.getToggleState());

    // An error comes first: one raised before any engine exists (a failed preparation) is shown too.
    if (processor.exceptionStatus.exceptionOccurred.load())
    {
        ErrorPanel::showOnce (errorWindow, processor.exceptionStatus.getExceptionMessage());
        return;
    }

    // Before the engine exists the readouts keep their last text.
    const auto engine = processor.getEngineSlot().get();
    if (engine == nullptr)
        return;

    visualization.refresh();
    showAutomaticReleaseTime();

    const auto active = processor.limitingActive.load();
    // While inactive both holds are fed minusInfinity instead of engine readings.
    updateHold (truePeakHold, active ? engine->getLargestRecentTruePeak() : minusInfinity);
    updateHold (gainReductionHold, active ? engine->getLargestRecentGainReduction() : minusInfinity);
    truePeakValueLabel.setText (juce::String (truePeakHold.heldValue, 1), juce::sendNotification);
    gainReductionValueLabel.setText (juce::String (gainReductionHold.heldValue, 1), juce::sendNotification);
}

void KoluLimiterAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &resetButton)
    {
        processor.resetLimiter();
    }
    else if (button == &syncButton)
    {
        processor.IsSynchronisedToHost = !processor.IsSynchronisedToHost.load();
        setSyncPlayButtons();
        // The limiter is reset after each switch of synchronisation.
        processor.resetLimiter();
    }
    else if (button == &playPauseButton)
    {
        // In synchronised mode the button does nothing.
        if (processor.IsSynchronisedToHost.load())
            return;
        auto expected = processor.limitingActive.load();
        // Flips the flag atomically: if another thread changes it in between, expected is reloaded
        // and the new value is flipped instead.
        while (!processor.limitingActive.compare_exchange_weak (expected, !expected))
        {
        }
        setSyncPlayButtons();
    }
    else if (button == &infoButton)
    {
        informationWindow.show();
    }
    else if (button == &expandButton)
    {
        if (processor.isViewExpanded.load())
        {
            // The flag is cleared before setSize, so storeWindowSize ignores the collapsed size
            // and the expanded size stored here stays.
            processor.isViewExpanded = false;
            processor.windowHeight = getHeight();
            processor.windowWidth = getWidth();
            setSize (475, 165);
            setResizable (false, false);
        }
        else
        {
            // Set before setSize, so the restored size is stored through resized.
            processor.isViewExpanded = true;
            setResizable (true, true);
            setResizeLimits (collapsedWidth, collapsedHeight, largestSize, largestSize);
            const auto size =
                OverlayPanelSizing::withinResizeLimits (*this, processor.windowWidth, processor.windowHeight);
            setSize (size.x, size.y);
        }
    }
}

void KoluLimiterAudioProcessorEditor::sliderValueChanged (ThresholdSlider* slider)
{
    if (slider != &thresholdSlider)
        return;

    // The threshold's move is added to the pre-gain: from -1 to -3 dB the pre-gain drops by 2 dB.
    // visualization.threshold must still hold the old value, so the threshold line is updated only
    // afterwards.
    const auto t = thresholdSlider.getPointerLevel();
    // Only the user's own change moves the pre-gain: the host's automation never does, Shift or not.
    if (thresholdSlider.isUserChange() && isShiftHeld())
        preGainSlider.setValue (preGainSlider.getValue() + static_cast<double> (t - visualization.threshold),
                                juce::sendNotificationAsync);
    visualization.setThresholdline (t);
}

void KoluLimiterAudioProcessorEditor::blurBackgroundComponentVisibilityChanged (BlurBackgroundComponent* panel,
                                                                                bool visible)
{
    if (panel != nullptr)
        panelSizing.panelVisibilityChanged (*panel, visible);
}

void KoluLimiterAudioProcessorEditor::setPreGainPressed (bool pressed)
{
    // While pressed the slider becomes a rotary drag without text box; released, it is the
    // vertical slider with its box again.
    const auto style = pressed ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearVertical;
    const auto box = pressed ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow;
    // Restyled only on a real change of style or box.
    if (preGainSlider.getSliderStyle() != style || preGainSlider.getTextBoxPosition() != box)
    {
        preGainSlider.setSliderStyle (style);
        preGainSlider.setTextBoxStyle (box, false, 38, 17);
        // Detaching and reattaching the same look makes the slider apply it again; setting the
        // same look alone changes nothing.
        preGainSlider.setLookAndFeel (nullptr);
        preGainSlider.setLookAndFeel (&limiterLookAndFeel);
        preGainSlider.repaint();
    }
    preGainLabel.setVisible (!pressed);
}

void KoluLimiterAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto* source = event.eventComponent;
    if (source == &preGainSlider || preGainSlider.isParentOf (source))
        setPreGainPressed (true);
}

// Any release the editor hears, from the slider and its children included, restores the vertical
// slider.
void KoluLimiterAudioProcessorEditor::mouseUp (const juce::MouseEvent&) { setPreGainPressed (false); }

} // namespace kolu
