#pragma once

// Runs the built kolu program as a child process, the way a script does, with standard output and error caught.
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kolu::test
{

struct ProgramRun
{
    int exitStatus = -1; // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

struct ProgramOptions
{
    std::string workingDirectory;             // empty: the test's own
    long long fileSizeLimitBytes = -1;        // as a full disk would stop writes; -1: none
    std::function<bool()> interruptWhen;      // polled every millisecond; SIGINT once it holds
    int interruptSignal = SIGINT;             // what interruptWhen sends (SIGKILL: a crash, as far as files go)
    std::function<void (pid_t)> whileRunning; // called every millisecond with the child's id while it runs
};

/** The file's bytes as they are: kolu writes names that are not UTF-8 as bytes. */
inline std::string readWhole (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>());
}

/** Runs `command` (argv[0] is looked up in PATH unless it holds a slash) to its end. */
inline ProgramRun runProgram (const std::vector<std::string>& command, const ProgramOptions& options = {})
{
    const auto scratch = juce::File::createTempFile ("kolu-run");
    const auto outPath = scratch.getFullPathName().toStdString() + ".out";
    const auto errPath = scratch.getFullPathName().toStdString() + ".err";

    // Everything the child needs is made before the fork: the child of a threaded process may not allocate.
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back (const_cast<char*> (word.c_str()));
    argv.push_back (nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error ("fork failed");
    if (child == 0)
    {
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2 (out, STDOUT_FILENO);
        dup2 (err, STDERR_FILENO);
        const int nothing = ::open ("/dev/null", O_RDONLY);
        dup2 (nothing, STDIN_FILENO);
        if (!options.workingDirectory.empty() && chdir (options.workingDirectory.c_str()) != 0)
            _exit (126);
        if (options.fileSizeLimitBytes >= 0)
        {
            std::signal (SIGXFSZ, SIG_IGN); // a write past the limit fails, as on a full disk
            rlimit limit{ static_cast<rlim_t> (options.fileSizeLimitBytes),
                          static_cast<rlim_t> (options.fileSizeLimitBytes) };
            setrlimit (RLIMIT_FSIZE, &limit);
        }
        execvp (argv[0], argv.data());
        _exit (127);
    }

    int status = 0;
    bool interrupted = false;
    for (;;)
    {
        const bool polling = options.interruptWhen || options.whileRunning;
        if (options.whileRunning)
            options.whileRunning (child);
        const auto done = waitpid (child, &status, polling ? WNOHANG : 0);
        if (done == child)
            break;
        if (!interrupted && options.interruptWhen && options.interruptWhen())
        {
            kill (child, options.interruptSignal);
            interrupted = true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ProgramRun run;
    run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.out = readWhole (outPath);
    run.err = readWhole (errPath);
    juce::File (juce::String (outPath)).deleteFile();
    juce::File (juce::String (errPath)).deleteFile();
    scratch.deleteFile();
    return run;
}

/** The kolu program built with these tests. */
inline std::vector<std::string> koluCommand (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), KOLU_PROGRAM);
    return arguments;
}

/** The lines of a text, without their line ends. */
inline std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    juce::StringArray split;
    split.addLines (juce::String (text));
    for (const auto& line : split)
        if (line.isNotEmpty())
            lines.push_back (line.toStdString());
    return lines;
}

} // namespace kolu::test
