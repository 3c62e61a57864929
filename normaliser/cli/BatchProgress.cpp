/*
 * Keeps the live state of a batch for a one-line terminal status: job threads write their slot's
 * file name, phase and progress under the mutex, and the main thread counts reported results and
 * builds the line from that state under the same lock. A slot whose name is empty is idle and is
 * left out of the line.
 */
#include "BatchProgress.h"

#include "InterruptSignals.h"

#include <cmath>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kolu::cli
{

namespace
{
const char* phaseText (JobPhase phase)
{
    switch (phase)
    {
        case JobPhase::analysing:
            return "analysing";
        case JobPhase::searchingGain:
            return "searching the gain";
        case JobPhase::writing:
            return "writing";
        case JobPhase::waiting:
            break;
    }
    return "starting";
}

std::size_t terminalWidth()
{
    winsize size{};
    // A failed query, as when standard output is not a terminal, or a width of 10 columns or fewer
    // falls back to 80.
    if (::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10)
        return size.ws_col;
    return 80;
}
} // namespace

BatchProgress::BatchProgress (ConsoleOutput* consoleToUse, std::size_t files, int numSlots)
    : console (consoleToUse), numFiles (files), slots (static_cast<std::size_t> (numSlots))
{
}

void BatchProgress::start (int slot, const std::string& name)
{
    const std::lock_guard lock (mutex);
    slots[static_cast<std::size_t> (slot)] = Slot{ name, JobPhase::waiting, 0.0f };
}

bool BatchProgress::update (int slot, JobPhase phase, float progress)
{
    {
        const std::lock_guard lock (mutex);
        auto& s = slots[static_cast<std::size_t> (slot)];
        s.phase = phase;
        s.progress = progress;
    }
    // Returns false once the run was interrupted; the new phase and progress are stored
    // regardless.
    return !wasInterrupted();
}

void BatchProgress::finish (int slot)
{
    const std::lock_guard lock (mutex);
    slots[static_cast<std::size_t> (slot)] = Slot{};
}

void BatchProgress::countReported()
{
    const std::lock_guard lock (mutex);
    ++reported;
}

void BatchProgress::draw()
{
    if (console == nullptr)
        return;
    std::string line;
    {
        const std::lock_guard lock (mutex);
        line = "[" + std::to_string (reported) + "/" + std::to_string (numFiles) + " done]";
        if (wasInterrupted())
            line += " interrupted: stopping";
        for (const auto& slot : slots)
            if (!slot.name.empty())
                line += "  " + slot.name + " " + phaseText (slot.phase) + " " +
                        std::to_string (static_cast<int> (std::lround (slot.progress * 100.0f))) + "%";
    }
    const auto width = terminalWidth() - 1;
    // The line is cut to one column less than the terminal's width, so the status stays on one
    // line.
    if (line.size() > width)
        line = line.substr (0, width);
    console->showStatus (line);
}

} // namespace kolu::cli
