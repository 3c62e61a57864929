/*
 * Builds the side menu's six icon buttons and turns their clicks into action messages. entries()
 * pairs each button with its message in a single table. The constructor uses it to add the buttons
 * and listen to them, resized uses it to stack them, and buttonClicked uses it to find which
 * message to broadcast.
 */
#include "SideMenu.h"

#include "icons/Icons.h"

namespace kolu
{

// Listeners tell the buttons apart only by these strings.
const juce::String SideMenu::settingsCallback{ "settings" };
const juce::String SideMenu::exportCallback{ "export" };
const juce::String SideMenu::saveSessionCallback{ "save" };
const juce::String SideMenu::loadCallback{ "load" };
const juce::String SideMenu::helpCallback{ "help" };
const juce::String SideMenu::informationCallback{ "information" };

namespace
{
const juce::Colour foreground{ 0xffe0dfe4 };
}

SideMenu::SideMenu()
    : settingsButton ("Settings", Icons::getPath (Icons::Icon::settings), foreground),
      saveSessionButton ("Save Session", Icons::getPath (Icons::Icon::save), foreground),
      loadSessionButton ("Load Session", Icons::getPath (Icons::Icon::load), foreground),
      exportButton ("Export CSV", Icons::getPath (Icons::Icon::exportFile), foreground),
      informationButton ("Information", Icons::getPath (Icons::Icon::information), foreground),
      helpButton ("Show Help", Icons::getPath (Icons::Icon::help), foreground)
{
    settingsButton.setTooltip ("Meter Preset and Warning Settings");
    saveSessionButton.setTooltip ("Save Session To Disk");
    loadSessionButton.setTooltip ("Load Session From Disk");
    exportButton.setTooltip ("Export CSV File");
    informationButton.setTooltip ("About Kolu");
    helpButton.setTooltip ("Show on screen help on each part of the plugin");
    for (auto& entry : entries())
    {
        addAndMakeVisible (entry.button);
        entry.button.addListener (this);
    }
}

SideMenu::~SideMenu() = default;

// The table is rebuilt on each call from references to members, and its order sets the
// top-to-bottom order in resized.
std::array<SideMenu::Entry, 6> SideMenu::entries()
{
    return { Entry{ settingsButton, settingsCallback },       Entry{ saveSessionButton, saveSessionCallback },
             Entry{ loadSessionButton, loadCallback },        Entry{ exportButton, exportCallback },
             Entry{ informationButton, informationCallback }, Entry{ helpButton, helpCallback } };
}

void SideMenu::resized()
{
    // Fixed places, whatever the menu's size.
    int y = 30;
    for (auto& entry : entries())
    {
        // Each button is 170 × 20 at x 10, placed 30 px apart from y 30, so the sixth sits at y
        // 180.
        entry.button.setBounds (10, y, 170, 20);
        y += 30;
    }
}

void SideMenu::buttonClicked (juce::Button* button)
{
    // A click from any button not in the table sends nothing.
    for (auto& entry : entries())
        if (button == &entry.button)
            sendActionMessage (entry.message);
}

} // namespace kolu
