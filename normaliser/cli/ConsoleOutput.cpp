#include "ConsoleOutput.h"

#include <cerrno>
#include <iostream>

#include <unistd.h>

namespace kolu::cli
{

namespace
{
// One write(2) for the whole line where the system takes it: lines of other processes sharing the stream (GNU
// parallel, a log collector) are not cut into either.
void writeWholly (int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto written = ::write (fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // standard error is gone: nothing else can be told
        done += static_cast<std::size_t> (written);
    }
}
} // namespace

ConsoleOutput::ConsoleOutput() : standardOutput (std::cout.rdbuf()) {}

ConsoleOutput::~ConsoleOutput()
{
    const std::lock_guard lock (mutex);
    clearStatus();
    if (!atLineStart)
        writeRaw ("\n", 1);
    standardOutput->pubsync();
}

bool ConsoleOutput::isTerminal() { return ::isatty (STDOUT_FILENO) == 1; }

void ConsoleOutput::writeRaw (const char* text, std::streamsize size)
{
    if (size <= 0)
        return;
    standardOutput->sputn (text, size);
    atLineStart = text[size - 1] == '\n';
}

void ConsoleOutput::clearStatus()
{
    if (status.empty())
        return;
    standardOutput->sputn ("\r\x1b[K", 4);
    status.clear();
}

void ConsoleOutput::restoreStatus (const std::string& shownStatus)
{
    if (!shownStatus.empty())
    {
        standardOutput->sputn (shownStatus.data(), static_cast<std::streamsize> (shownStatus.size()));
        status = shownStatus;
    }
    standardOutput->pubsync();
}

void ConsoleOutput::writeLine (const std::string& line)
{
    const std::lock_guard lock (mutex);
    const auto shownStatus = status;
    clearStatus();
    if (!atLineStart)
        writeRaw ("\n", 1);
    writeRaw (line.data(), static_cast<std::streamsize> (line.size()));
    writeRaw ("\n", 1);
    restoreStatus (shownStatus);
}

void ConsoleOutput::writeErrorLine (const std::string& line)
{
    const std::lock_guard lock (mutex);
    const auto shownStatus = status;
    clearStatus();
    standardOutput->pubsync(); // the terminal's status line goes before the error line is written
    writeWholly (STDERR_FILENO, line + "\n");
    restoreStatus (shownStatus);
}

void ConsoleOutput::showStatus (const std::string& line)
{
    const std::lock_guard lock (mutex);
    if (line == status)
        return;
    clearStatus();
    if (!atLineStart)
        writeRaw ("\n", 1);
    standardOutput->sputn (line.data(), static_cast<std::streamsize> (line.size()));
    status = line;
    standardOutput->pubsync();
}

} // namespace kolu::cli
