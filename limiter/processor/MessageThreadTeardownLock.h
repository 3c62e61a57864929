#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace kolu
{

/** Keeps the message thread still while a processor is torn down on another thread.

    Hosts free plug-ins on their own threads while the framework's message thread goes on running
    timer callbacks: the processor's own 40 ms timer and the parameter tree's. Stopping a timer from
    another thread does not wait for a callback that is already running, so that callback could go
    on reading members that are being destroyed. Declared as the processor's first member, this lock
    is taken at the start of the destructor and released after every other member is gone. As a
    local, it keeps the message thread still while the timer stops on deactivation.

    The message thread is held by a message of our own that waits, on the message thread, until
    the lock is released; the tearing-down thread waits for that message with a timeout. No thread
    is started, so nothing in a destructor can fail to start one. When no message loop answers (a
    message manager exists but nothing dispatches), the teardown goes on without the lock after the
    bounded wait, as no callback can run then either; the message, if it is ever delivered, then
    returns at once. */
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
    struct Handshake;
    std::shared_ptr<Handshake> handshake;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTeardownLock)
};

} // namespace kolu
