#pragma once

#include <juce_events/juce_events.h>

namespace kolu
{

/** Keeps the message thread still while a processor is torn down on another thread.

    Hosts free plug-ins on their own threads while the framework's message thread goes on running
    timer callbacks: the processor's own 40 ms timer and the parameter tree's. Stopping a timer from
    another thread does not wait for a callback that is already running, so that callback could go
    on reading members that are being destroyed. Declared as the processor's first member, this lock
    is taken at the start of the destructor and released after every other member is gone. As a
    local, it keeps the message thread still while the timer stops on deactivation.

    When no message loop answers (a message manager exists but nothing dispatches), waiting would
    never end: after a bounded wait the teardown goes on without the lock, as no callback can run
    then either. */
class MessageThreadTeardownLock
{
public:
    MessageThreadTeardownLock() = default;
    ~MessageThreadTeardownLock();

    /** Waits until the message thread is between messages and keeps it there; does nothing on
        the message thread itself or without a message manager. [any thread but the audio thread] */
    void hold();

    /** Whether hold() got the lock (false on the message thread and after the bounded wait). */
    bool isHeld() const noexcept { return held; }

    static constexpr int maximumWaitMs = 1000;

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTeardownLock)
};

} // namespace kolu
