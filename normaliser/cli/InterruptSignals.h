#pragma once

namespace kolu::cli
{

/** Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a request the batch polls, so that running passes stop at
    their next block and delete what they had written. A second signal ends the process at once, as usual.
    [main thread, before any other thread starts] */
void catchInterruptSignals();

/** True once an interrupt signal has arrived. [any thread] */
bool wasInterrupted() noexcept;

/** The signal that arrived, for the exit status 128 + signal; 0 when none. [any thread] */
int interruptSignal() noexcept;

} // namespace kolu::cli
