#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kolu
{

/** Runs one task per channel of a block side by side: the first channels on helper threads of its own, the last
    on the calling thread, and returns once every task has returned. For a pass over a file, where a block's
    channels can be filtered independently and a second core shortens the pass; never for the audio thread, where
    handing work over and waiting for it are not allowed.

    The helpers run their tasks with denormals flushed to zero, as the metering core runs all of its processing, so
    that a channel gives the same samples on a helper as on a calling thread in that mode. One calling thread at a
    time. */
class ParallelChannels
{
public:
    /** Starts `numHelpers` helper threads (at least 0); std::system_error when the system refuses one.
        [any thread] */
    explicit ParallelChannels (int numHelpers);

    /** Ends and joins the helpers. [the thread that made it] */
    ~ParallelChannels();

    ParallelChannels (const ParallelChannels&) = delete;
    ParallelChannels& operator= (const ParallelChannels&) = delete;

    /** Calls task (c) for every channel c from 0 to numChannels - 1 and waits for all; channels beyond the helpers
        run one after the other on this thread. Rethrows the first exception of a task once all have ended. Never
        allocates. [calling thread] */
    template <typename Task>
    void forEachChannel (int numChannels, const Task& task)
    {
        run (numChannels, &callTask<Task>, &task);
    }

    int getNumHelpers() const noexcept { return static_cast<int> (helpers.size()); }

private:
    using TaskFunction = void (*) (const void* task, int channel);

    template <typename Task>
    static void callTask (const void* task, int channel)
    {
        (*static_cast<const Task*> (task)) (channel);
    }

    void run (int numChannels, TaskFunction functionToRun, const void* taskToRun);
    void helperLoop (int helperIndex);
    void endHelpers() noexcept;
    void runTask (int channel) noexcept;

    std::mutex mutex;
    std::condition_variable workReady;
    std::condition_variable workDone;
    unsigned long long generation = 0; // advanced for every block of work
    int numAssigned = 0;               // channels of the current work that go to helpers
    int numRunning = 0;                // helper tasks of the current work not yet returned
    bool ending = false;
    TaskFunction function = nullptr;
    const void* context = nullptr;
    std::exception_ptr firstFailure;
    std::vector<std::thread> helpers;
};

} // namespace kolu
