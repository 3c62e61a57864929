/*
 * Starts the program with posix_spawn, its environment built from the test's own with the given
 * variables set or removed, its output appended to a log file and its error output to that file or
 * another. isRunning reaps the child without blocking and caches its status, which sendSignal,
 * waitForExit and the destructor all check first. A child still running at destruction is killed
 * and reaped.
 */
#include "ProgramProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kolu::test
{

ProgramProcess::ProgramProcess (const juce::File& program,
                                const std::map<std::string, std::optional<std::string>>& environment,
                                const juce::File& log, const std::vector<std::string>& arguments,
                                const juce::File& errorLog)
{
    // A map keeps one value per name, so a later duplicate in environ overwrites an earlier one.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            variables[text.substr (0, equals)] = text.substr (equals + 1);
    }
    for (const auto& [key, value] : environment)
    {
        if (value.has_value())
            variables[key] = *value;
        else
            variables.erase (key);
    }
    // envp and argv point into these strings, which must stay alive until posix_spawn returns.
    std::vector<std::string> entries;
    for (const auto& [key, value] : variables)
        entries.push_back (key + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    auto path = program.getFullPathName().toStdString();
    auto argumentTexts = arguments;
    std::vector<char*> argv{ path.data() };
    for (auto& argument : argumentTexts)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    const auto logPath = log.getFullPathName().toStdString();
    const auto errorLogPath = errorLog.getFullPathName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // An empty error log path makes descriptor 2 a copy of descriptor 1; this works only because
    // the log was opened on 1 first.
    if (errorLogPath.empty())
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen (&actions, 2, errorLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int spawned = posix_spawn (&process, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        throw std::runtime_error ("cannot start " + path);
}

ProgramProcess::~ProgramProcess()
{
    if (isRunning())
    {
        // Blocking waitpid after SIGKILL reaps the child so it does not linger.
        kill (process, SIGKILL);
        waitpid (process, nullptr, 0);
    }
}

bool ProgramProcess::isRunning()
{
    // A reaped pid cannot be waited on again, so the cached status answers.
    if (status.has_value())
        return false;
    int raw = 0;
    if (waitpid (process, &raw, WNOHANG) == process)
    {
        // For example, exit(2) gives 2, and death by SIGTERM (15) gives 143.
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return false;
    }
    return true;
}

void ProgramProcess::sendSignal (int signal)
{
    if (isRunning())
        kill (process, signal);
}

std::optional<int> ProgramProcess::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms; a zero timeout checks once and returns nothing while the child runs.
    while (isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    return status;
}

} // namespace kolu::test
