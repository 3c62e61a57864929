#pragma once

#include "panels/BlurBackgroundComponent.h"

namespace kolu
{

/** The question and notice panel: a band across the middle of the window with a one-line message and
    "Yes" / "No" (a question) or "Ok" (a notice). The owner hides the buttons it does not want, sets the
    message and calls show(); a button closes the panel and then sends a change message, after which the
    owner reads `result`. */
class DialogueBox : public BlurBackgroundComponent, public juce::ChangeBroadcaster, public juce::Button::Listener
{
public:
    DialogueBox();
    ~DialogueBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** True after "Yes", false after "No"; "Ok" leaves it as it was. */
    bool result = false;

    juce::TextButton yesButton{ "Yes" };
    juce::TextButton noButton{ "No" };
    juce::TextButton okButton{ "Ok" };

    /** The question or notice, set before show(). */
    juce::String message;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogueBox)
};

} // namespace kolu
