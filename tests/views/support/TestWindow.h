#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kolu::test
{

/** Puts a component on the display in a top-level window of its own, for tests of whole windows. Needs a
    display: window tests run inside a virtual X server when none is set (tests/support/run-with-display.sh).

    The window is undecorated, so that its pixels are exactly the component's. It is closed again when the
    object goes. */
class TestWindow
{
public:
    /** Shows the component at the given size. [message thread] */
    TestWindow (juce::Component& content, int width, int height);
    ~TestWindow();

    TestWindow (const TestWindow&) = delete;
    TestWindow& operator= (const TestWindow&) = delete;

    /** Runs the message loop for the given time, so that the window is mapped, painted and sent its
        events. [message thread] */
    static void pumpMessages (int milliseconds);

    /** Pumps the message loop until the window is on screen and the condition holds for what it shows, or the
        time runs out; returns whether it held. The default time is generous: a busy machine may take seconds to map
        and paint a window, through Mesa's OpenGL most of all, and a wait that holds ends at once. [message thread] */
    bool waitUntil (const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 60000);

    /** Waits until both the native window and the component it shows have the given size: a configuration the
        server sent before a resize, handled after it, would give the component its old size back. [message thread] */
    bool waitUntilSized (int width, int height);

    /** What the display shows of the window now, read back from the X server (RGB, opaque). [message thread] */
    juce::Image readPixels() const;

private:
    juce::Component& content;
};

} // namespace kolu::test
