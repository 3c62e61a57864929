// The test framework first: the X headers' macros (None, Bool, ...) would break its templates.
#include <gtest/gtest.h>

// The framework's X declarations (its display connection and the X library's functions it loaded) are only
// offered to a file that asks for them before the framework's first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "StrandedXEvents.h"

namespace kolu::stranded_x_events_test
{
namespace
{
struct PressCounter : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

int ignoreXError (::Display*, XErrorEvent*) { return 0; }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

// A click that a round trip of the program's own connection has read into the X library's queue: the connection's
// socket has nothing more to say, so the framework's loop alone would leave the click where it is.
void strandAClick (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xbutton.x = event.xbutton.y = 20;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        x->xSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // The answer to the round trip comes after both events, so both are in the library's queue when it returns.
    x->xSync (display, False);
}

TEST (StrandedXEvents, AClickWaitingInTheLibrarysQueueIsHandledWithoutFurtherTraffic)
{
    XSetErrorHandler (ignoreXError);
    PressCounter target;
    target.setBounds (40, 40, 200, 120);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return target.isShowing() && target.getPeer() != nullptr; }, 30000));
    // Whatever the mapping brought is handled before the click is made.
    pumpUntil ([] { return false; }, 200);

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ASSERT_NE (windowSystem, nullptr);
    auto* display = windowSystem->getDisplay();
    const StrandedXEvents stranded (20);
    strandAClick (display, reinterpret_cast<::Window> (target.getPeer()->getNativeHandle()));

    EXPECT_TRUE (pumpUntil ([&] { return target.presses == 1; }, 5000)) << "presses: " << target.presses;
    EXPECT_FALSE (StrandedXEvents::dispatchNow()) << "nothing waits in the queue any more";
    target.removeFromDesktop();
}
} // namespace
} // namespace kolu::stranded_x_events_test
