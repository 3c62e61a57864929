#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace kolu::test
{
/** The threads this process runs now, as Linux lists them. A test that starts threads and ends them compares
    the count before and after: a worker left running, or one that ends only later, shows as a difference. */
inline int threadsOfThisProcess()
{
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return static_cast<int> (std::distance (std::filesystem::begin (tasks), std::filesystem::end (tasks)));
}
/** The thread count once it is `expected`, or after half a minute: a joined thread may stay listed a moment
    after its join returned, while the system releases it, and a busy machine takes longer over that. */
inline int threadsOfThisProcessOnce (int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    int count = threadsOfThisProcess();
    while (count != expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        count = threadsOfThisProcess();
    }
    return count;
}

/** The names of those threads, for a failure's message. */
inline std::string threadNamesOfThisProcess()
{
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}
} // namespace kolu::test
