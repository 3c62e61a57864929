/*
 * Sets the error panel's text and shows it; a panel already showing only repaints, and only when
 * the text changed.
 */
#include "pluginwindow/ErrorPanel.h"

namespace kolu::ErrorPanel
{

void showOnce (ErrorWindow& panel, const juce::String& message)
{
    if (panel.isVisible())
    {
        if (panel.message != message)
        {
            panel.message = message;
            panel.repaint();
        }
        return;
    }
    panel.message = message;
    panel.show();
}

} // namespace kolu::ErrorPanel
