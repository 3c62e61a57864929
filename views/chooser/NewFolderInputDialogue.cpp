/*
 * A panel that asks for a new folder's name. Create and Return both go through create, which hands
 * the text to onCreate and closes the panel only on true. Cancel and Escape close it at once.
 * Painting draws a 350×150 gradient box, centred over the blurred background.
 */
#include "chooser/NewFolderInputDialogue.h"

#include "look/HousePalette.h"

#include <stdexcept>

namespace kolu
{

namespace
{
// The children in resized sit within this box around the centre: from 50 pixels above the centre
// to 45 pixels below it.
constexpr int boxWidth = 350;
constexpr int boxHeight = 150;

// Runs in the member initialiser, so an empty function throws before the children and listeners
// are set up.
std::function<bool (juce::String)> requireCallback (std::function<bool (juce::String)> callback)
{
    if (!callback)
        throw std::invalid_argument ("NewFolderInputDialogue needs a function that creates the folder");
    return callback;
}
} // namespace

NewFolderInputDialogue::NewFolderInputDialogue (std::function<bool (juce::String)> onCreateToUse)
    : createButton (TRANS ("Create")), cancelButton (TRANS ("Cancel")),
      promptLabel ({}, TRANS ("Please enter the name for the new folder:")),
      onCreate (requireCallback (std::move (onCreateToUse)))
{
    promptLabel.setFont (juce::Font (14.0f));
    promptLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (promptLabel);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (createButton);
    addAndMakeVisible (nameEditor);

    cancelButton.addListener (this);
    createButton.addListener (this);

    // Return and Escape in the name box do what the two buttons do.
    nameEditor.onReturnKey = [this] { create(); };
    nameEditor.onEscapeKey = [this] { close(); };
}

NewFolderInputDialogue::~NewFolderInputDialogue() = default;

void NewFolderInputDialogue::paint (juce::Graphics& g)
{
    fillBackground (g);

    const juce::Rectangle<int> box ((getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2, boxWidth, boxHeight);
    g.setGradientFill (juce::ColourGradient (HousePalette::overlayBoxStart, box.getTopLeft().toFloat(),
                                             HousePalette::overlayBoxEnd, box.getBottomRight().toFloat(), true));
    g.fillRect (box);
}

void NewFolderInputDialogue::resized()
{
    const int x = getWidth() / 2;
    const int y = getHeight() / 2;
    promptLabel.setBounds (x - 150, y - 50, 300, 30);
    nameEditor.setBounds (x - 150, y - 20, 300, 25);
    cancelButton.setBounds (x - 60, y + 20, 50, 25);
    createButton.setBounds (x + 10, y + 20, 50, 25);
}

void NewFolderInputDialogue::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        close();
    else if (button == &createButton)
        create();
}

// onCreate may show a notice or delete this panel, so the pointer is checked before closing. A
// refused name stays in the box for correcting.
void NewFolderInputDialogue::create()
{
    const juce::Component::SafePointer<NewFolderInputDialogue> self (this);
    if (onCreate (nameEditor.getText()) && self != nullptr)
        close();
}

} // namespace kolu
