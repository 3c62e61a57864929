#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kolu
{
namespace
{
// One pipe for the process, never closed: a handler running on another thread while the handlers are given
// back must not write into a closed descriptor, or into one reused for a file meanwhile.
int wakeUpPipe[2] = { -1, -1 };

void signalArrived (int)
{
    const int savedError = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already holds a wake-up, and the byte can be dropped.
    [[maybe_unused]] const auto written = ::write (wakeUpPipe[1], &byte, 1);
    errno = savedError;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onSignal (std::move (callback))
{
    if (wakeUpPipe[0] < 0 && ::pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        // Without a pipe the signals keep their previous handlers: the program still ends on them.
        wakeUpPipe[0] = wakeUpPipe[1] = -1;
        return;
    }
    juce::LinuxEventLoop::registerFdCallback (wakeUpPipe[0],
                                              [this] (int fd)
                                              {
                                                  char bytes[64];
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  onSignal();
                                              });

    struct sigaction action
    {
    };
    action.sa_handler = signalArrived;
    sigemptyset (&action.sa_mask);
    // Interrupted system calls elsewhere resume: the pipe, not an interruption, wakes the message loop.
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, &previousTerminate);
    sigaction (SIGINT, &action, &previousInterrupt);
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (!installed)
        return;
    sigaction (SIGTERM, &previousTerminate, nullptr);
    sigaction (SIGINT, &previousInterrupt, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (wakeUpPipe[0]);
}

} // namespace kolu
