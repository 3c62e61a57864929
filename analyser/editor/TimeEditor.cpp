#include "editor/TimeEditor.h"

namespace kolu
{

namespace
{
const juce::Colour boxColour{ 0xff080016 };
const juce::Colour textColour{ 0x9959516e };
const juce::Colour goColour{ 0xffe0dfe4 };

/** "Go": an arrow into a stop bar, in a 24 × 24 box. */
juce::Path goIcon()
{
    juce::Path path;
    path.startNewSubPath (3.0f, 10.0f);
    path.lineTo (11.0f, 10.0f);
    path.lineTo (11.0f, 5.0f);
    path.lineTo (18.0f, 12.0f);
    path.lineTo (11.0f, 19.0f);
    path.lineTo (11.0f, 14.0f);
    path.lineTo (3.0f, 14.0f);
    path.closeSubPath();
    path.addRectangle (19.0f, 4.0f, 2.5f, 16.0f);
    return path;
}
} // namespace

TimeEditor::TimeEditor() : goButton ("go", goColour, juce::Colours::white, goColour)
{
    goButton.setShape (goIcon(), false, true, true);
    goButton.setTooltip ("Set transport");
    // Clicking go leaves the focus where it is: taking it would be a focus loss that applies an edit once more.
    goButton.setWantsKeyboardFocus (false);
    goButton.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (goButton);

    setInputRestrictions (maxDigits, "0123456789");

    setColour (juce::TextEditor::backgroundColourId, boxColour);
    setColour (juce::TextEditor::outlineColourId, boxColour);
    setColour (juce::TextEditor::focusedOutlineColourId, boxColour);
    setColour (juce::TextEditor::textColourId, textColour);

    setJustification (juce::Justification::bottomLeft);
    setMultiLine (false, true);
    setCaretVisible (true);
    setFont (juce::Font (24.0f));
    setIndents (4, 15);
    setBorder ({});
    setTextToShowWhenEmpty ("input value", textColour);

    onReturnKey = [this] { apply(); };
    goButton.onClick = [this] { apply(); };
    onFocusLost = [this]
    {
        if (getText() != textAtLastAction)
            apply();
    };
}

TimeEditor::~TimeEditor() = default;

void TimeEditor::apply()
{
    textAtLastAction = getText();
    if (callback)
        callback();

    // After a focus loss the focus has already gone where the user sent it, and stays there.
    if (!hasKeyboardFocus (true))
        return;
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();
    // A parent that takes no focus leaves it with its focused child: the box lets go of it itself.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

void TimeEditor::showCaret()
{
    if (caretShown)
        return;
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    setHighlightedRegion ({});
    setCaretPosition (0);
    setCaretVisible (true);
    caretShown = true;
}

void TimeEditor::paint (juce::Graphics& g)
{
    juce::TextEditor::paint (g);
    g.setColour (textColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (caption, juce::Rectangle<int> (6, 2, getWidth(), getHeight() / 4), juce::Justification::left, true);
}

void TimeEditor::resized()
{
    juce::TextEditor::resized();
    goButton.setBounds (getWidth() - 27, getHeight() - 25, 24, 24);
}

} // namespace kolu
