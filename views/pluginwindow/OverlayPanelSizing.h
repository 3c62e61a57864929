#pragma once

#include "panels/BlurBackgroundComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kolu
{

/** Grows a plug-in window for the overlay panels laid over it and gives it back its size afterwards.

    A registered panel that opens on a window smaller than the panel's minimum size grows the window to it;
    while any registered panel shows, the window cannot be resized; the window returns to the size it had
    when the panel opened. A panel shown again while it is already open keeps the size saved at its first
    opening, and a panel that closes without having opened leaves the window alone.

    The size a closing window should store is the one from before the first open panel grew it
    (getSizeToStore), never the grown one. */
class OverlayPanelSizing
{
public:
    /** [message thread] */
    explicit OverlayPanelSizing (juce::AudioProcessorEditor& editorToSize);

    /** Gives the panel its minimum size and registers the listener (the window) with it. [message thread] */
    void registerPanel (BlurBackgroundComponent& panel, int minimumWidth, int minimumHeight,
                        BlurBackgroundComponent::Listener& listener);

    /** Grows, locks or restores the window; call it from the window's blurBackgroundComponentVisibilityChanged.
        [message thread] */
    void panelVisibilityChanged (BlurBackgroundComponent& panel, bool visible);

    /** The window's size to keep for its next opening: the size saved by the first panel still open, else the
        window's own size. [message thread] */
    juce::Point<int> getSizeToStore() const;

    /** The panels open now, in the order they opened. [message thread] */
    const std::vector<BlurBackgroundComponent*>& getOpenPanels() const noexcept { return openPanels; }

    /** A stored size brought within the window's resize limits (any size when it has none). [message thread] */
    static juce::Point<int> withinResizeLimits (const juce::AudioProcessorEditor& editor, int width, int height);

private:
    juce::AudioProcessorEditor& editor;
    std::vector<BlurBackgroundComponent*> openPanels;
};

} // namespace kolu
