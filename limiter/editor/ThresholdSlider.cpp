/*
 * Keeps three widgets in step on one threshold: a visible slider moving in display fractions, an
 * unshown slider in dBFS that the host parameter is bound to, and a text editor. A drag or typed
 * text goes through requestFromUser to the dBFS slider. That slider's asynchronous notification
 * comes back to sliderValueChanged, which calls setThreshold to redraw everything and then tells
 * the listeners, with pendingUserValue deciding whether the change was the user's. Host changes
 * enter through setThreshold, and a converter callback re-runs it when the display's scaling
 * changes.
 */
#include "ThresholdSlider.h"

#include "controls/TypedNumber.h"

#include <algorithm>
#include <cmath>

namespace kolu
{

namespace
{
constexpr float smallestFraction = 1.1920929e-7f; // 2^-23: the bottom of the scale
constexpr double lowestThresholdDb = -60.0;
constexpr double highestThresholdDb = 0.0;
} // namespace

ThresholdSlider::ThresholdSlider (std::shared_ptr<ScalingValueConverter> converterToUse)
    : converter (std::move (converterToUse))
{
    // Interval 0 makes the pointer continuous; its value is a fraction of the display height.
    minMaxSlider.setRange (0.0, 1.0, 0.0);
    minMaxSlider.setSliderStyle (juce::Slider::LinearVertical);
    minMaxSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 80, 20);
    minMaxSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffe0dfe4));
    minMaxSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff23183e));
    minMaxSlider.setTooltip ("Hold shift key to match gain");
    addAndMakeVisible (minMaxSlider);
    minMaxSlider.addListener (this);

    // Never added as a child, so it stays invisible; its range clamps like requestFromUser does.
    lufsSlider.setRange (lowestThresholdDb, highestThresholdDb, 0.0);
    lufsSlider.setValue (0.0, juce::dontSendNotification);
    lufsSlider.addListener (this);

    thresholdEditor.setMultiLine (false, false);
    thresholdEditor.setReturnKeyStartsNewLine (false);
    thresholdEditor.setReadOnly (false);
    thresholdEditor.setScrollbarsShown (false);
    thresholdEditor.setCaretVisible (false);
    thresholdEditor.setPopupMenuEnabled (false);
    thresholdEditor.setSelectAllWhenFocused (true);
    thresholdEditor.setJustification (juce::Justification::centredLeft);
    thresholdEditor.setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    thresholdEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    thresholdEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    thresholdEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    thresholdEditor.setText ({}, false);
    addAndMakeVisible (thresholdEditor);
    thresholdEditor.addListener (this);

    if (converter != nullptr)
    {
        // The callback holds only a weak reference to alive. Once the destructor resets it, a
        // callback still held by the converter returns without touching this object.
        std::weak_ptr<bool> stillAlive = alive;
        converter->AddVerticalScalingChangedListener (
            [this, stillAlive]
            {
                if (!stillAlive.expired())
                    updateVerticalScale();
            });
    }
    // The child sliders find this look through their parent, so minMaxSlider draws with
    // ThresholdSliderLookAndFeel.
    setLookAndFeel (&lookAndFeel);
}

ThresholdSlider::~ThresholdSlider()
{
    alive.reset();
    // Cleared before the lookAndFeel member is destroyed, since JUCE expects a LookAndFeel not to
    // be deleted while a component still uses it.
    setLookAndFeel (nullptr);
    minMaxSlider.removeListener (this);
    lufsSlider.removeListener (this);
    thresholdEditor.removeListener (this);
}

juce::String ThresholdSlider::textOf (float thresholdDb)
{
    // 0.4 gives "0dBFS", −12.34 gives "-12.3dBFS" and −150.7 gives "-150dBFS" (the cast truncates
    // toward zero). −∞ and NaN fail both comparisons and the finiteness test, so they give
    // "-infdBFS".
    if (thresholdDb >= 0.0f)
        return "0dBFS";
    if (thresholdDb >= -100.0f)
        return juce::String (thresholdDb, 1) + "dBFS";
    if (!std::isfinite (thresholdDb))
        return "-infdBFS";
    return juce::String (static_cast<long long> (thresholdDb)) + "dBFS";
}

void ThresholdSlider::setThreshold (float thresholdDb)
{
    const auto fraction = converter != nullptr ? converter->GetFloatFromLufs (thresholdDb) : 0.0f;
    // No notification, otherwise the visible slider would call requestFromUser and send the value
    // round again.
    minMaxSlider.setValue (fraction, juce::dontSendNotification);

    // Only a different value is set, so the call from sliderValueChanged, which passes the dBFS
    // slider's own value, starts no further round.
    if (lufsSlider.getValue() != static_cast<double> (thresholdDb))
        lufsSlider.setValue (thresholdDb, juce::sendNotificationAsync);

    shownText = textOf (thresholdDb);
    thresholdEditor.setText (shownText, true);

    // Only the threshold box gives up the keyboard: a change made by the host's automation must not take
    // the focus from anything else, in this window or another.
    dropTextFocus();
    // Stored last so updateVerticalScale can show the same value again after a scaling change.
    threshold = thresholdDb;
}

void ThresholdSlider::updateVerticalScale()
{
    setThreshold (threshold);
    repaint();
}

void ThresholdSlider::setTextColour (juce::Colour colour) { thresholdEditor.applyColourToAllText (colour, true); }

void ThresholdSlider::addListener (Listener* listener) { listeners.add (listener); }

void ThresholdSlider::removeListener (Listener* listener) { listeners.remove (listener); }

float ThresholdSlider::getPointerLevel() const
{
    // The clamp keeps log10 finite: a fraction of 0 becomes 2^-23. A fraction of 0.1 gives −1 ×
    // verticalScaling and a fraction of 1 gives 0.
    const auto fraction = std::clamp (static_cast<float> (minMaxSlider.getValue()), smallestFraction, 1.0f);
    return std::log10 (fraction) * (converter != nullptr ? converter->verticalScaling : 0.0f);
}

void ThresholdSlider::resized()
{
    thresholdEditor.setBounds (0, 8, 2 * getWidth(), 26);
    minMaxSlider.setBounds (0, 25, getWidth(), getHeight() - 26);
}

void ThresholdSlider::requestFromUser (float thresholdDb)
{
    // A typed −75 becomes −60 and +3 becomes 0.
    const auto clamped = std::clamp (static_cast<double> (thresholdDb), lowestThresholdDb, highestThresholdDb);
    pendingUserValue = clamped;
    if (lufsSlider.getValue() == clamped)
    {
        // The hidden slider will not report an unchanged value: show the threshold in force again.
        pendingUserValue.reset();
        setThreshold (static_cast<float> (clamped));
        return;
    }
    lufsSlider.setValue (clamped, juce::sendNotificationAsync);
}

void ThresholdSlider::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &lufsSlider)
    {
        const auto value = lufsSlider.getValue();
        // Only exact equality with the pending request marks the user's change; if the host moved
        // the value in between, the report counts as the host's. The pending value is cleared
        // either way, so a later host change is not taken for the user's.
        const auto fromUser = pendingUserValue.has_value() && *pendingUserValue == value;
        pendingUserValue.reset();

        setThreshold (static_cast<float> (value));

        // A listener may delete this component: the BailOutChecker stops the loop and the
        // SafePointer keeps the flag from being written after deletion.
        const juce::Component::SafePointer<ThresholdSlider> self (this);
        reportingUserChange = fromUser;
        listeners.callChecked (juce::Component::BailOutChecker (this),
                               [this] (Listener& l) { l.sliderValueChanged (this); });
        if (self != nullptr)
            reportingUserChange = false;
        return;
    }

    if (slider == &minMaxSlider)
    {
        // While set, an editor focus loss triggered inside this request returns early instead of
        // applying the editor's text.
        updatingFromSlider = true;
        requestFromUser (getPointerLevel());
        updatingFromSlider = false;
    }
}

void ThresholdSlider::dropTextFocus()
{
    if (thresholdEditor.hasKeyboardFocus (true))
        thresholdEditor.giveAwayKeyboardFocus();
}

void ThresholdSlider::applyTypedText()
{
    const auto text = thresholdEditor.getText();
    if (text == shownText)
        return; // nothing typed: re-reading the rounded text would move the threshold

    const auto typed = parseTypedNumber (text);
    if (!typed)
    {
        // Not a number: the threshold stays and its text comes back.
        thresholdEditor.setText (shownText, true);
        return;
    }
    requestFromUser (static_cast<float> (*typed));
}

void ThresholdSlider::textEditorFocusLost (juce::TextEditor& editor)
{
    if (updatingFromSlider)
        return;
    if (&editor == &thresholdEditor)
        applyTypedText();
    dropTextFocus();
}

void ThresholdSlider::textEditorReturnKeyPressed (juce::TextEditor& editor) { textEditorFocusLost (editor); }

void ThresholdSlider::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Restored before dropping focus, so the focus loss this causes finds the text unchanged and
    // applies nothing.
    if (&editor == &thresholdEditor)
        thresholdEditor.setText (shownText, true);
    dropTextFocus();
}

} // namespace kolu
