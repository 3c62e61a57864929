/*
 * Runs one task per channel on helper threads and the calling thread at once. run stores the task
 * function and its context under the mutex, advances the generation counter to wake the helpers,
 * runs the remaining channels itself, then waits on workDone until numRunning shows that every
 * assigned helper has returned. Each helper loops, waiting for a new generation or for ending, and
 * sits out any round whose numAssigned does not reach its index. Task exceptions are caught in
 * runTask, the first is kept, and run rethrows it only after all tasks have ended.
 */
#include "meter/ParallelChannels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace kolu
{

ParallelChannels::ParallelChannels (int numHelpers)
{
    helpers.reserve (static_cast<std::size_t> (std::max (0, numHelpers)));
    // If a thread fails to start, the helpers already running are ended and joined before
    // rethrowing: the vector would otherwise be destroyed holding joinable threads, which calls
    // std::terminate.
    try
    {
        for (int i = 0; i < numHelpers; ++i)
            helpers.emplace_back ([this, i] { helperLoop (i); });
    }
    catch (...)
    {
        endHelpers();
        throw;
    }
}

ParallelChannels::~ParallelChannels() { endHelpers(); }

void ParallelChannels::endHelpers() noexcept
{
    {
        std::lock_guard lock (mutex);
        // Set under the mutex so that a helper between its predicate check and its wait cannot
        // miss the wake-up.
        ending = true;
    }
    workReady.notify_all();
    for (auto& helper : helpers)
        helper.join();
    helpers.clear();
}

void ParallelChannels::runTask (int channel) noexcept
{
    try
    {
        function (context, channel);
    }
    catch (...)
    {
        std::lock_guard lock (mutex);
        if (firstFailure == nullptr)
            firstFailure = std::current_exception();
    }
}

void ParallelChannels::helperLoop (int helperIndex)
{
    unsigned long long seen = 0;
    for (;;)
    {
        {
            std::unique_lock lock (mutex);
            workReady.wait (lock, [&] { return ending || generation != seen; });
            if (ending)
                return;
            // Remembering the generation stops a spurious wake-up, or a wake-up for a round
            // already taken, from running the task again.
            seen = generation;
            // Example: 3 helpers and 2 channels give numAssigned 1, so helper 0 runs channel 0
            // while helpers 1 and 2 skip the round without touching numRunning, and the caller
            // runs channel 1.
            if (helperIndex >= numAssigned)
                continue;
        }

        {
            const juce::ScopedNoDenormals noDenormals;
            runTask (helperIndex);
        }

        bool last = false;
        {
            std::lock_guard lock (mutex);
            // Only the helper that brings the count to 0 wakes the caller, whose wait checks that
            // same count.
            last = --numRunning == 0;
        }
        if (last)
            workDone.notify_one();
    }
}

void ParallelChannels::run (int numChannels, TaskFunction functionToRun, const void* taskToRun)
{
    const auto numHelpers = static_cast<int> (helpers.size());
    // The calling thread keeps at least one channel: it would only wait otherwise.
    const auto toHelpers = std::clamp (numChannels - 1, 0, numHelpers);
    {
        std::lock_guard lock (mutex);
        function = functionToRun;
        context = taskToRun;
        firstFailure = nullptr;
        numAssigned = toHelpers;
        numRunning = toHelpers;
        // With no helper work the generation stays put, so the helpers keep sleeping, and
        // numRunning 0 lets the wait below return at once.
        if (toHelpers > 0)
            ++generation;
    }
    if (toHelpers > 0)
        workReady.notify_all();

    for (int channel = toHelpers; channel < numChannels; ++channel)
        runTask (channel);

    std::exception_ptr failure;
    {
        std::unique_lock lock (mutex);
        workDone.wait (lock, [&] { return numRunning == 0; });
        // Swapping takes the failure out and leaves firstFailure null for the next round.
        std::swap (failure, firstFailure);
    }
    if (failure != nullptr)
        std::rethrow_exception (failure);
}

} // namespace kolu
