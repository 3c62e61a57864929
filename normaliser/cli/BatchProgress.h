#pragma once

#include "ConsoleOutput.h"
#include "FileJob.h"

#include <mutex>
#include <string>
#include <vector>

namespace kolu::cli
{

/** The progress of a batch: the files in flight with their phase and progress, and how many are done. It
    answers the jobs' progress calls (false once the run was interrupted) and draws one status line on a
    terminal. */
class BatchProgress
{
public:
    /** `console` null: nothing is drawn. [main thread] */
    BatchProgress (ConsoleOutput* console, std::size_t numFiles, int numSlots);

    /** A job thread starts a file. [job thread] */
    void start (int slot, const std::string& name);

    /** A job's progress call. [job thread] */
    bool update (int slot, JobPhase phase, float progress);

    /** A job thread is done with its file. [job thread] */
    void finish (int slot);

    /** A result has been reported. [main thread] */
    void countReported();

    /** Redraws the status line. [main thread] */
    void draw();

private:
    struct Slot
    {
        std::string name;
        JobPhase phase = JobPhase::waiting;
        float progress = 0.0f;
    };

    ConsoleOutput* console;
    std::size_t numFiles;
    std::size_t reported = 0;
    std::mutex mutex;
    std::vector<Slot> slots;
};

} // namespace kolu::cli
