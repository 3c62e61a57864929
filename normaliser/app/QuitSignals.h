#pragma once

#include <csignal>
#include <functional>

namespace kolu
{

/** Turns SIGTERM (a logout, `kill`) and SIGINT (Ctrl+C in a terminal) into a call on the message thread, so that
    the program closes as its close button closes it. The handler only writes a byte into a pipe, which is
    async-signal-safe; the message loop watches the pipe's other end. It replaces the framework's own SIGINT
    handler, which only sets a flag the loop reads on its next wake-up. */
class QuitSignals
{
public:
    /** Installs the handlers; `onSignal` runs on the message thread for each signal. [message thread] */
    explicit QuitSignals (std::function<void()> onSignal);
    /** Gives the signals back to the handlers that were there before. [message thread] */
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    std::function<void()> onSignal;
    bool installed = false;
    struct sigaction previousTerminate
    {
    };
    struct sigaction previousInterrupt
    {
    };
};

} // namespace kolu
