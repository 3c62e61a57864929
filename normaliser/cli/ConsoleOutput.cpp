#include "ConsoleOutput.h"

#include <unistd.h>

namespace kolu::cli
{

class ConsoleOutput::EngineBuffer : public std::streambuf
{
public:
    explicit EngineBuffer (ConsoleOutput& ownerToUse) : owner (ownerToUse) {}

protected:
    std::streamsize xsputn (const char* text, std::streamsize size) override
    {
        const std::lock_guard lock (owner.mutex);
        if (owner.engineTarget == nullptr)
            return size;
        if (owner.engineTarget != owner.standardOutput)
            return owner.engineTarget->sputn (text, size);
        owner.clearStatus();
        owner.writeRaw (text, size);
        return size;
    }

    int_type overflow (int_type c) override
    {
        if (traits_type::eq_int_type (c, traits_type::eof()))
            return traits_type::not_eof (c);
        const char character = traits_type::to_char_type (c);
        xsputn (&character, 1);
        return c;
    }

    int sync() override
    {
        const std::lock_guard lock (owner.mutex);
        return owner.engineTarget != nullptr ? owner.engineTarget->pubsync() : 0;
    }

private:
    ConsoleOutput& owner;
};

ConsoleOutput::ConsoleOutput (EngineLines engineLines)
    : standardOutput (std::cout.rdbuf()),
      engineTarget (engineLines == EngineLines::toStandardOutput  ? standardOutput
                    : engineLines == EngineLines::toStandardError ? std::cerr.rdbuf()
                                                                  : nullptr),
      engineBuffer (std::make_unique<EngineBuffer> (*this)), previousCoutBuffer (std::cout.rdbuf (engineBuffer.get()))
{
}

ConsoleOutput::~ConsoleOutput()
{
    {
        const std::lock_guard lock (mutex);
        clearStatus();
        if (!atLineStart)
            writeRaw ("\n", 1);
        standardOutput->pubsync();
    }
    std::cout.rdbuf (previousCoutBuffer);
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

void ConsoleOutput::writeLine (const std::string& line)
{
    const std::lock_guard lock (mutex);
    const auto shownStatus = status;
    clearStatus();
    if (!atLineStart)
        writeRaw ("\n", 1);
    writeRaw (line.data(), static_cast<std::streamsize> (line.size()));
    writeRaw ("\n", 1);
    if (!shownStatus.empty())
    {
        standardOutput->sputn (shownStatus.data(), static_cast<std::streamsize> (shownStatus.size()));
        status = shownStatus;
    }
    standardOutput->pubsync();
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
