#pragma once

#include "controls/IconTextButton.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kolu
{

/** The analyser window's menu: six icon buttons at fixed places, each of which broadcasts one action message to the
    menu's action listeners (the window), delivered later on the message thread. */
class SideMenu : public juce::Component, public juce::Button::Listener, public juce::ActionBroadcaster
{
public:
    /** [message thread] */
    SideMenu();
    ~SideMenu() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The action messages, one per button. */
    static const juce::String settingsCallback;
    static const juce::String exportCallback;
    static const juce::String saveSessionCallback;
    static const juce::String loadCallback;
    static const juce::String helpCallback;
    static const juce::String informationCallback;

    /** From the top: Settings, Save Session, Load Session, Export CSV, Information, Show Help. */
    IconTextButton settingsButton;
    IconTextButton saveSessionButton;
    IconTextButton loadSessionButton;
    IconTextButton exportButton;
    IconTextButton informationButton;
    IconTextButton helpButton;

    /** The buttons from the top, with the message each sends. [message thread] */
    struct Entry
    {
        IconTextButton& button;
        const juce::String& message;
    };
    std::array<Entry, 6> entries();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideMenu)
};

} // namespace kolu
