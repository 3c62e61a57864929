#pragma once

#include <mutex>
#include <streambuf>
#include <string>

namespace kolu::cli
{

/** Standard output, which carries the report, and the lines kolu adds on standard error while a batch runs. Whole
    lines never mix, whichever thread writes them, and on a terminal one status line is kept at the bottom of
    standard output and redrawn. */
class ConsoleOutput
{
public:
    ConsoleOutput();
    ~ConsoleOutput();

    ConsoleOutput (const ConsoleOutput&) = delete;
    ConsoleOutput& operator= (const ConsoleOutput&) = delete;

    /** One line of the report, on standard output. [any thread] */
    void writeLine (const std::string& line);

    /** One line on standard error, written in one piece; the status line makes way for it. [any thread] */
    void writeErrorLine (const std::string& line);

    /** Replaces the status line (terminal only; empty removes it). [any thread] */
    void showStatus (const std::string& line);

    /** True when standard output is a terminal. */
    static bool isTerminal();

private:
    void writeRaw (const char* text, std::streamsize size);
    void clearStatus();
    void restoreStatus (const std::string& shownStatus);

    std::mutex mutex;
    std::streambuf* standardOutput;
    bool atLineStart = true;
    std::string status;
};

} // namespace kolu::cli
