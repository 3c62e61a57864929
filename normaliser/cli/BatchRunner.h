#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kolu::cli
{

/** Runs one job per index on up to `numThreads` threads and hands the results to `report` in index order, on
    the calling thread, as soon as each one and all before it are done: the report is the same whatever the
    number of threads, and only the files in flight hold audio. `tick` runs on the calling thread about ten
    times a second while jobs run (for a progress display). A job that throws is a bug of the caller: jobs turn
    their own errors into results. [main thread] */
template <typename Result>
void runBatch (std::size_t numJobs, int numThreads, const std::function<Result (std::size_t index, int slot)>& job,
               const std::function<void (std::size_t index, Result&)>& report, const std::function<void()>& tick)
{
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<Result>> results (numJobs);
    std::size_t nextJob = 0;

    const auto work = [&] (int slot)
    {
        for (;;)
        {
            std::size_t index = 0;
            {
                const std::lock_guard lock (mutex);
                if (nextJob == numJobs)
                    return;
                index = nextJob++;
            }
            auto result = job (index, slot);
            {
                const std::lock_guard lock (mutex);
                results[index].emplace (std::move (result));
            }
            finished.notify_all();
        }
    };

    std::vector<std::thread> threads;
    const auto count = std::max (1, std::min (numThreads, static_cast<int> (numJobs)));
    for (int slot = 0; slot < count; ++slot)
        threads.emplace_back (work, slot);

    for (std::size_t next = 0; next < numJobs; ++next)
    {
        std::unique_lock lock (mutex);
        while (!finished.wait_for (lock, std::chrono::milliseconds (100), [&] { return results[next].has_value(); }))
        {
            lock.unlock();
            tick();
            lock.lock();
        }
        auto result = std::move (*results[next]);
        results[next].reset();
        lock.unlock();
        report (next, result);
    }
    for (auto& thread : threads)
        thread.join();
}

} // namespace kolu::cli
