#pragma once

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

namespace kolu::cli
{

/** Standard output, shared by the report and the engine's own lines ("Gain : ..." and the timing text, which the
    engine writes to std::cout from its pass threads). While it exists, std::cout goes through it: whole writes
    never mix, a report line never continues a line the engine left open, and on a terminal one status line
    is kept at the bottom and redrawn. */
class ConsoleOutput
{
public:
    enum class EngineLines
    {
        toStandardOutput, // as the program prints them
        toStandardError,  // when standard output carries JSON or CSV
        hidden,           // when a terminal shows the progress display instead
    };

    explicit ConsoleOutput (EngineLines engineLines);
    ~ConsoleOutput();

    ConsoleOutput (const ConsoleOutput&) = delete;
    ConsoleOutput& operator= (const ConsoleOutput&) = delete;

    /** One line of the report. [any thread] */
    void writeLine (const std::string& line);

    /** Replaces the status line (terminal only; empty removes it). [any thread] */
    void showStatus (const std::string& line);

    /** True when standard output is a terminal. */
    static bool isTerminal();

private:
    class EngineBuffer;

    void writeRaw (const char* text, std::streamsize size);
    void clearStatus();

    std::mutex mutex;
    std::streambuf* standardOutput;
    std::streambuf* engineTarget; // null: hidden
    std::unique_ptr<EngineBuffer> engineBuffer;
    std::streambuf* previousCoutBuffer;
    bool atLineStart = true;
    std::string status;
};

} // namespace kolu::cli
