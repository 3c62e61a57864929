#pragma once

#include <juce_events/juce_events.h>

namespace kolu
{

/** Delivers window events that wait unseen in the X library's queue of the framework's display connection.

    The framework hands X events on only when the connection's socket has something to read. Any request that waits
    for the X server's reply outside that hand-over (the pointer position that the framework polls for global mouse
    listeners and tooltips, a window's geometry, a paint's completion check) reads every event that arrived before
    the reply into the library's queue, where the socket no longer shows it: a button release or a whole click then
    waits until some later event comes, seconds or for good when the pointer rests. A plug-in window whose host runs
    the event loop sees this often. While one of these objects lives, such events are handed on within a few
    milliseconds. Elsewhere than on X it does nothing. */
class QueuedWindowEvents : private juce::Timer
{
public:
    /** Starts looking every few milliseconds. [message thread] */
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    /** Hands on the events waiting in the library's queue, if any, as the framework hands on those it reads from the
        socket; returns how many waited. Reads nothing from the server itself. [message thread] */
    static int deliverWaiting();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedWindowEvents)
};

} // namespace kolu
