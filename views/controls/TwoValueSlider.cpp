/*
 * Keeps a vertical JUCE slider and one or two text boxes in step. Slider changes rewrite the boxes
 * through writeTexts and are passed on to the registered listeners, while text committed in a box
 * by Return, Escape or focus loss is parsed and pushed into the slider. In two-value mode the max
 * box edits the upper thumb and the min box the lower one; otherwise only the max box exists and
 * it edits the single value. The updatingText flag marks text written by code so that it is never
 * read back as user input.
 */
#include "controls/TwoValueSlider.h"

#include "controls/TypedNumber.h"

#include <algorithm>

namespace kolu
{

namespace
{
// The range ends that mean "no bound".
constexpr double upperOff = 0.0;
// Values at or beyond these ends are written as "OFF" when writeTexts is asked to mark them.
constexpr double lowerOff = -100.0;
const juce::String noBoundText ("OFF");

// Single-line and selecting all on focus, so a click and then typing replaces the whole number,
// and Return reaches textEditorReturnKeyPressed instead of adding a line.
std::unique_ptr<juce::TextEditor> makeEditor (const juce::String& name)
{
    auto editor = std::make_unique<juce::TextEditor> (name);
    editor->setMultiLine (false, false);
    editor->setReturnKeyStartsNewLine (false);
    editor->setReadOnly (false);
    editor->setScrollbarsShown (false);
    editor->setCaretVisible (false);
    editor->setPopupMenuEnabled (false);
    editor->setSelectAllWhenFocused (true);
    editor->setText ({});
    editor->setJustification (juce::Justification::centred);
    return editor;
}

juce::String oneDecimal (double value) { return juce::String (value, 1); }
} // namespace

TwoValueSlider::TwoValueSlider (bool twoValuesToUse)
    : slider (std::make_unique<juce::Slider> ("minMaxSlider")), maxEditor (makeEditor ("max")),
      twoValues (twoValuesToUse)
{
    slider->setRange (0.0, 10.0, 0.0);
    slider->setSliderStyle (twoValues ? juce::Slider::TwoValueVertical : juce::Slider::LinearVertical);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->addListener (this);
    addAndMakeVisible (*slider);

    maxEditor->addListener (this);
    addAndMakeVisible (*maxEditor);

    if (twoValues)
    {
        minEditor = makeEditor ("min");
        minEditor->addListener (this);
        addAndMakeVisible (*minEditor);
    }
}

TwoValueSlider::~TwoValueSlider() = default;

// In one-value mode the slider has no max thumb, so its plain value stands in as the upper one.
double TwoValueSlider::upperValue() const { return twoValues ? slider->getMaxValue() : slider->getValue(); }

void TwoValueSlider::setMax (float value)
{
    if (twoValues)
    {
        slider->setMaxValue (value, juce::sendNotificationAsync, false);
        return;
    }
    slider->setValue (value, juce::sendNotificationAsync);
    // Only one-value mode writes the box here: a negative value shows with one decimal, and
    // anything from 0 up shows "OFF".
    maxEditor->setText (value < 0.0f ? oneDecimal (slider->getValue()) : noBoundText);
}

void TwoValueSlider::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void TwoValueSlider::writeTexts (bool offAtRangeEnds)
{
    // Rewriting a box can raise focus-lost handling; the flag makes textEditorFocusLost ignore it
    // until this scope ends.
    const juce::ScopedValueSetter<bool> writing (updatingText, true);
    const auto upper = upperValue();
    // For example, an upper value of 0 shows "OFF" when asked, while -12.5 shows "-12.5".
    maxEditor->setText (offAtRangeEnds && upper >= upperOff ? noBoundText : oneDecimal (upper), true);
    if (twoValues)
    {
        const auto lower = slider->getMinValue();
        minEditor->setText (offAtRangeEnds && lower <= lowerOff ? noBoundText : oneDecimal (lower), true);
    }
}

void TwoValueSlider::sliderValueChanged (juce::Slider* changed)
{
    if (changed != slider.get())
        return;

    writeTexts (true);

    const juce::Component::SafePointer<TwoValueSlider> self (this);
    // Calls run from the last registered listener to the first; if one of them deletes this
    // component, the SafePointer turns null and the loop stops before it touches freed members.
    for (auto i = static_cast<int> (listeners.size()) - 1; i >= 0; --i)
    {
        listeners[static_cast<size_t> (i)]->sliderValueChanged (this);
        if (self == nullptr)
            return;
    }
}

void TwoValueSlider::textEditorFocusLost (juce::TextEditor& editor)
{
    if (updatingText)
        return;

    // minEditor is null in one-value mode, so there only the max box matches.
    const bool isMin = &editor == minEditor.get();
    if (!isMin && &editor != maxEditor.get())
        return;

    // "OFF" (in any case) is this box's end of the range; text that is no finite number changes nothing.
    double typed = 0.0;
    if (editor.getText().trim().equalsIgnoreCase (noBoundText))
    {
        typed = isMin ? slider->getMinimum() : slider->getMaximum();
    }
    else if (const auto number = parseTypedNumber (editor.getText()))
    {
        typed = static_cast<float> (*number);
    }
    else
    {
        writeTexts (true);
        return;
    }

    if (isMin)
        slider->setMinValue (typed, juce::sendNotificationAsync, false);
    else if (twoValues)
        slider->setMaxValue (typed, juce::sendNotificationAsync, false);
    else
        slider->setValue (typed, juce::sendNotificationAsync);

    // A value the slider had to bound may not change anything, and then no notification comes to
    // rewrite the box: the box is set back to what the slider holds now.
    const auto applied = isMin ? slider->getMinValue() : upperValue();
    // For example, typing 5 when the slider's maximum is 0 leaves it holding 0, so the box is
    // rewritten to "OFF".
    if (applied != typed)
        writeTexts (true);
}

void TwoValueSlider::textEditorReturnKeyPressed (juce::TextEditor& editor) { textEditorFocusLost (editor); }

void TwoValueSlider::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Puts the slider's current values back as plain numbers, then commits them as Return would,
    // so the typed edit is dropped.
    writeTexts (false);
    textEditorFocusLost (editor);
}

void TwoValueSlider::resized()
{
    const auto w = static_cast<double> (getWidth());
    const int h = getHeight();
    // With a width of 200 the slider spans x 10 to 110, and both boxes start at x 80 and are 80
    // wide; the min box sits 30 pixels above the bottom.
    slider->setBounds (juce::roundToInt (0.05 * w), 0, juce::roundToInt (0.5 * w), h);
    maxEditor->setBounds (juce::roundToInt (0.4 * w), 5, juce::roundToInt (0.4 * w), 25);
    if (minEditor != nullptr)
        minEditor->setBounds (juce::roundToInt (0.4 * w), h - 30, juce::roundToInt (0.4 * w), 25);
}

} // namespace kolu
