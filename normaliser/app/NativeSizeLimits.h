#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu
{

/** Writes the window's resize limits into its native window's size hints and sends them to the display server
    at once.

    The framework writes these hints only while it handles a configure event from the server, and each move or
    resize of its own replaces them with the position and size alone. A change of limits that does not change the
    window's bounds, or a resize that the server answers late, would leave the window manager with no minimum
    size, or an old one, until some later event. A window without a native window, or a system without X, is left
    alone.
    [message thread] */
void publishSizeLimits (juce::Component& window);

} // namespace kolu
