#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kolu::test
{

/** The built program started as a process of its own with the arguments given, and the environment given on top
    of the test's (a variable without a value is removed); its output goes to a log file, its error output to
    the same file or to one of its own. Ended with SIGKILL when still running at destruction. */
class ProgramProcess
{
public:
    ProgramProcess (const juce::File& program, const std::map<std::string, std::optional<std::string>>& environment,
                    const juce::File& log, const std::vector<std::string>& arguments = {},
                    const juce::File& errorLog = {});
    ~ProgramProcess();

    bool isRunning();
    /** Sends the signal to the process while it runs. */
    void sendSignal (int signal);
    /** Waits for the process to end; its exit status, or nothing when it still runs after the timeout. */
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

private:
    pid_t process = -1;
    std::optional<int> status;

    JUCE_DECLARE_NON_COPYABLE (ProgramProcess)
};

} // namespace kolu::test
