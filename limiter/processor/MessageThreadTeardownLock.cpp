#include "MessageThreadTeardownLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kolu
{

MessageThreadTeardownLock::~MessageThreadTeardownLock()
{
    if (held)
        lock.exit();
}

void MessageThreadTeardownLock::hold()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (held || messageManager == nullptr || messageManager->isThisTheMessageThread() ||
        messageManager->currentThreadHasLockedMessageManager())
        return;

    // tryEnter waits until the message thread takes the lock request or abort() is called; a
    // watchdog aborts the wait when no message loop answers in time.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> guard (mutex);
            if (!finished.wait_for (guard, std::chrono::milliseconds (maximumWaitMs), [&] { return done; }))
                lock.abort();
        });

    held = lock.tryEnter();
    {
        const std::lock_guard<std::mutex> guard (mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

} // namespace kolu
