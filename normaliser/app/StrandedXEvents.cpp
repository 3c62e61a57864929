// The framework's X declarations (its display connection and the X library's functions it loaded) are only
// offered to a file that asks for them before the framework's first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "StrandedXEvents.h"

namespace kolu
{

StrandedXEvents::StrandedXEvents (int intervalMs) { startTimer (intervalMs); }

StrandedXEvents::~StrandedXEvents() { stopTimer(); }

void StrandedXEvents::timerCallback() { dispatchNow(); }

bool StrandedXEvents::dispatchNow()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready only counts what the library holds: no read from the socket, no request to the server.
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) <= 0)
            return false;
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }
    // The framework's own handler for the connection, as if the socket had woken it: it takes every queued event.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

} // namespace kolu
