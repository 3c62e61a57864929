/*
 * Tracks which overlay panels are open, in opening order, and uses that list to grow, lock and
 * restore the editor's size as panels show and hide. Each panel records the window size from the
 * moment it opened in savedWidth and savedHeight. Closing a panel restores its recorded size.
 * getSizeToStore reports the first open panel's recorded size. Every setSize is wrapped in making
 * the window resizable, and the window is fixed again while any panel shows.
 */
#include "pluginwindow/OverlayPanelSizing.h"

#include <algorithm>

namespace kolu
{

OverlayPanelSizing::OverlayPanelSizing (juce::AudioProcessorEditor& editorToSize) : editor (editorToSize) {}

void OverlayPanelSizing::registerPanel (BlurBackgroundComponent& panel, int minimumWidth, int minimumHeight,
                                        BlurBackgroundComponent::Listener& listener)
{
    panel.minimumWidth = minimumWidth;
    panel.minimumHeight = minimumHeight;
    panel.addListener (&listener);
}

void OverlayPanelSizing::panelVisibilityChanged (BlurBackgroundComponent& panel, bool visible)
{
    // Finding the panel here tells a repeated show or hide from a real change.
    const auto open = std::find (openPanels.begin(), openPanels.end(), &panel);

    if (visible)
    {
        // Shown again while open: the saved size is the one from before it grew the window.
        if (open != openPanels.end())
            return;
        openPanels.push_back (&panel);

        const auto width = editor.getWidth();
        const auto height = editor.getHeight();
        panel.savedWidth = width;
        panel.savedHeight = height;
        if (width < panel.minimumWidth || height < panel.minimumHeight)
        {
            editor.setResizable (true, true);
            // A 300 × 200 window under a 450 × 360 panel becomes 450 × 360; a 500 × 300 window
            // becomes 500 × 360.
            editor.setSize (std::max (width, panel.minimumWidth), std::max (height, panel.minimumHeight));
        }
        editor.setResizable (false, false);
        return;
    }

    if (open == openPanels.end())
        return;
    openPanels.erase (open);
    editor.setResizable (true, true);
    editor.setSize (panel.savedWidth, panel.savedHeight);
    // Another panel still open keeps the window at least its size and fixed.
    if (!openPanels.empty())
        editor.setResizable (false, false);
}

juce::Point<int> OverlayPanelSizing::getSizeToStore() const
{
    if (!openPanels.empty())
        return { openPanels.front()->savedWidth, openPanels.front()->savedHeight };
    return { editor.getWidth(), editor.getHeight() };
}

juce::Point<int> OverlayPanelSizing::withinResizeLimits (const juce::AudioProcessorEditor& editor, int width,
                                                         int height)
{
    auto* constrainer = const_cast<juce::AudioProcessorEditor&> (editor).getConstrainer();
    if (constrainer == nullptr)
        return { width, height };
    // Each upper bound is raised to its minimum so that the clamp keeps low ≤ high. With minimum
    // 400 and maximum 0, any width becomes 400.
    return { std::clamp (width, constrainer->getMinimumWidth(),
                         std::max (constrainer->getMinimumWidth(), constrainer->getMaximumWidth())),
             std::clamp (height, constrainer->getMinimumHeight(),
                         std::max (constrainer->getMinimumHeight(), constrainer->getMaximumHeight())) };
}

} // namespace kolu
