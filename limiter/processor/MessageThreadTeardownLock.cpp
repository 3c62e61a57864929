#include "MessageThreadTeardownLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kolu
{

// Shared by the holding thread and the message that holds the message thread: the message may run
// long after the holder gave up waiting, or never.
struct MessageThreadTeardownLock::Handshake
{
    std::mutex mutex;
    std::condition_variable changed;
    bool messageThreadWaiting = false;
    bool released = false; // set by the holder when it lets go or gives up
};

MessageThreadTeardownLock::~MessageThreadTeardownLock()
{
    if (handshake == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard (handshake->mutex);
        handshake->released = true;
    }
    handshake->changed.notify_all();
}

void MessageThreadTeardownLock::hold()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (held || handshake != nullptr || messageManager == nullptr || messageManager->isThisTheMessageThread() ||
        messageManager->currentThreadHasLockedMessageManager())
        return;

    auto shared = std::make_shared<Handshake>();
    handshake = shared;
    const auto posted = juce::MessageManager::callAsync (
        [shared]
        {
            // On the message thread, between messages: stay here until the holder lets go.
            std::unique_lock<std::mutex> guard (shared->mutex);
            if (shared->released)
                return;
            shared->messageThreadWaiting = true;
            shared->changed.notify_all();
            shared->changed.wait (guard, [&] { return shared->released; });
        });
    if (!posted)
        return;

    std::unique_lock<std::mutex> guard (shared->mutex);
    held = shared->changed.wait_for (guard, std::chrono::milliseconds (maximumWaitMs),
                                     [&] { return shared->messageThreadWaiting; });
    if (!held)
        shared->released = true; // a late delivery returns at once
}

} // namespace kolu
