#pragma once

#include "panels/BlurBackgroundComponent.h"

#include <functional>

namespace kolu
{

/** The panel that asks for the name of a new folder. "Create" hands the typed name to `onCreate`, which
    answers whether the folder exists now; only then does the panel close. */
class NewFolderInputDialogue : public BlurBackgroundComponent, public juce::Button::Listener
{
public:
    /** Throws std::invalid_argument for an empty function. [message thread] */
    explicit NewFolderInputDialogue (std::function<bool (juce::String)> onCreate);
    ~NewFolderInputDialogue() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton createButton;
    juce::TextButton cancelButton;
    juce::TextEditor nameEditor;
    juce::Label promptLabel;

private:
    void create();

    std::function<bool (juce::String)> onCreate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewFolderInputDialogue)
};

} // namespace kolu
