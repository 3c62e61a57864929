#include "panels/DialogueBox.h"

#include "look/HousePalette.h"

namespace kolu
{

namespace
{
constexpr int dialogueBandHeight = 200;
constexpr int buttonWidth = 40;
constexpr int buttonHeight = 25;
} // namespace

DialogueBox::DialogueBox()
{
    for (auto* button : { &yesButton, &noButton, &okButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
}

DialogueBox::~DialogueBox() = default;

void DialogueBox::paint (juce::Graphics& g)
{
    fillBackground (g);

    fillMiddleBand (g, dialogueBandHeight);

    // Centred 40 pixels above the middle: the buttons sit below it.
    g.setColour (HousePalette::mainText);
    g.drawText (message, juce::Rectangle<int> (0, -40, getWidth(), getHeight()), juce::Justification::centred, true);
}

void DialogueBox::resized()
{
    getBackground();

    const int top = getHeight() / 2 + 10;
    const int middle = getWidth() / 2;
    yesButton.setBounds (middle - 50, top, buttonWidth, buttonHeight);
    noButton.setBounds (middle + 10, top, buttonWidth, buttonHeight);
    okButton.setBounds (middle - 20, top, buttonWidth, buttonHeight);
}

void DialogueBox::buttonClicked (juce::Button* button)
{
    if (button == &yesButton)
        result = true;
    else if (button == &noButton)
        result = false;
    else if (button != &okButton)
        return;

    // The owner may delete the box when it hears it close; nothing of it may be used after that.
    const juce::Component::SafePointer<DialogueBox> self (this);
    close();
    if (self != nullptr)
        sendChangeMessage();
}

} // namespace kolu
