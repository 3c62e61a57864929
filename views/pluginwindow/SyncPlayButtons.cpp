/*
 * Sets the transport pair's look in one call: the sync flag chooses both buttons' icons and
 * colours, and the running flag is read only when free running.
 */
#include "pluginwindow/SyncPlayButtons.h"

#include "icons/Icons.h"

namespace kolu::SyncPlayButtons
{
namespace
{
void setIcon (juce::ShapeButton& button, Icons::Icon icon)
{
    button.setShape (Icons::getPath (icon), false, true, true);
}
} // namespace

void setSyncPlayButtons (juce::ShapeButton& syncButton, juce::ShapeButton& playPauseButton, bool synchronisedToHost,
                         bool running)
{
    // Enabled in both branches, so a caller that disabled the button gets it back on every call.
    syncButton.setEnabled (true);
    if (synchronisedToHost)
    {
        setIcon (syncButton, Icons::Icon::syncOn);
        syncButton.setColours (synchronisedColour, hoverColour, hoverColour);
        playPauseButton.setColours (frameColour, frameColour, frameColour);
        setIcon (playPauseButton, Icons::Icon::play);
        return;
    }

    setIcon (syncButton, Icons::Icon::syncOff);
    syncButton.setColours (frameColour, hoverColour, hoverColour);
    playPauseButton.setColours (freeRunningColour, hoverColour, hoverColour);
    // Free running: running shows pause, stopped shows play.
    setIcon (playPauseButton, running ? Icons::Icon::pause : Icons::Icon::play);
}

} // namespace kolu::SyncPlayButtons
