/*
 * Records a caught SIGINT, SIGTERM or SIGHUP in one atomic that the batch polls, and gives it back
 * for the exit status.
 */
#include "InterruptSignals.h"

#include <atomic>
#include <csignal>

namespace kolu::cli
{

namespace
{
std::atomic<int> caughtSignal{ 0 };
// Only a lock-free atomic may be stored from a signal handler, so the build stops where int has
// none.
static_assert (std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt (int signal) { caughtSignal.store (signal); }
} // namespace

void catchInterruptSignals()
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND; // the next one ends the process
        sigemptyset (&action.sa_mask);
        sigaction (signal, &action, nullptr);
    }
}

bool wasInterrupted() noexcept { return caughtSignal.load() != 0; }

int interruptSignal() noexcept { return caughtSignal.load(); }

} // namespace kolu::cli
