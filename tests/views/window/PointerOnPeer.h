#pragma once

#include "support/TestWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kolu::test
{

/** Moves and presses the mouse on a window the way the system does: through the window's peer, so that
    the framework's own mouse source routes the events (enter, exit, drag) to the components. */
class PointerOnPeer
{
public:
    explicit PointerOnPeer (juce::Component& windowContent) : content (windowContent) {}

    void moveTo (juce::Point<int> position) { send (position, {}); }
    void press (juce::Point<int> position) { send (position, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<int> position) { send (position, {}); }

    void click (juce::Point<int> position)
    {
        moveTo (position);
        press (position);
        release (position);
    }

private:
    void send (juce::Point<int> position, juce::ModifierKeys buttons)
    {
        if (auto* peer = content.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        TestWindow::pumpMessages (30);
    }

    juce::Component& content;
};

} // namespace kolu::test
