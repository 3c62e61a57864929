#pragma once

#include <juce_events/juce_events.h>

namespace kolu
{

/** Hands the framework's X event handler the events that wait in the X library's queue with nothing to wake it.

    The framework's message loop handles X events when the display connection's socket becomes readable. Any X call
    that waits for the server's answer (a repaint's, the window manager hints', a GL swap's) reads every event that
    arrived meanwhile into the library's queue, and the socket then stays quiet: a click or a close request can wait
    there until the next event arrives, which on an idle screen may be never. A light timer looks into the queue
    (no request to the server) and dispatches what it finds. [message thread] */
class StrandedXEvents : private juce::Timer
{
public:
    explicit StrandedXEvents (int intervalMs = 100);
    ~StrandedXEvents() override;

    /** Dispatches the events waiting in the library's queue now; false when none waited or there is no display. */
    static bool dispatchNow();

private:
    void timerCallback() override;
};

} // namespace kolu
