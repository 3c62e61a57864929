// The framework's X declarations (its display connection and the X library's functions it loaded) are only
// offered to a file that asks for them before the framework's first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include "pluginwindow/QueuedWindowEvents.h"

namespace kolu
{

namespace
{
// Short against a click (about 100 ms from press to release), long against the cost of a look at a counter.
constexpr int lookIntervalMs = 10;
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (lookIntervalMs);
#endif
}

QueuedWindowEvents::~QueuedWindowEvents() = default;

int QueuedWindowEvents::deliverWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return 0;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return 0;

    auto* x = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what the library holds already: no request goes to the server, nothing is read from the socket.
        waiting = x->xEventsQueued (display, QueuedAlready);
    }
    // The framework's own reader of the connection: it takes every queued event and dispatches it to its window.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
    return waiting;
#else
    return 0;
#endif
}

void QueuedWindowEvents::timerCallback() { deliverWaiting(); }

} // namespace kolu
