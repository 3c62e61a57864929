// The framework's X declarations (its display connection and the X library's functions it loaded) are only
// offered to a file that asks for them before the framework's first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "NativeSizeLimits.h"

namespace kolu
{

void publishSizeLimits (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    // The framework's own writer of the hints: the same limits, scale and frame as it writes on a configure event.
    windowSystem->updateConstraints (reinterpret_cast<::Window> (peer->getNativeHandle()));
    // Sent now, not when the event loop next reads. A flush only writes: a round trip would read the server's
    // events into the library's queue, where the event loop, woken by the connection's socket, would not see them.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xFlush (windowSystem->getDisplay());
#else
    juce::ignoreUnused (window);
#endif
}

} // namespace kolu
