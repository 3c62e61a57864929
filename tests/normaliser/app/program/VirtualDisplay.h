#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace kolu::test
{

/** A virtual X server of its own (Xvfb on a display it picks itself) and a connection to it that sends input
    as if typed and clicked at the server (XTest), finds top-level windows by title and grabs the screen.
    Without a window manager the server knows none of the window-manager atoms: they are interned before any
    program connects, and the connection stays open so that the server never resets and forgets them. */
class VirtualDisplay
{
public:
    VirtualDisplay (int width, int height);
    ~VirtualDisplay();

    /** ":N", for DISPLAY. */
    const std::string& getName() const noexcept { return name; }
    Display* getDisplay() const noexcept { return display; }

    void movePointer (juce::Point<int> where);
    void click (juce::Point<int> where);
    /** Types the text key by key; letters, digits and the punctuation of file paths. */
    void type (const juce::String& text);
    /** One key, with Control held when asked. */
    void press (unsigned long keySymbol, bool withControl = false);

    /** The mapped top-level window with this title, or 0. */
    Window findWindow (const juce::String& title) const;
    /** The window's area on the screen. */
    juce::Rectangle<int> getScreenArea (Window window) const;
    /** The screen's pixels within the area. */
    juce::Image grab (juce::Rectangle<int> area) const;
    /** Asks the window to close, as a window manager's close button does. */
    void requestClose (Window window) const;

    /** Calls `condition` every 20 ms until it holds or the time is up; true when it held. */
    static bool waitUntil (const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds (30));

private:
    std::string name;
    pid_t server = -1;
    Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};

} // namespace kolu::test
