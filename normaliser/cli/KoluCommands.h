#pragma once

#include "BatchSettings.h"
#include "ResultFormats.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kolu::cli
{

/** Exit statuses: every file done; some file failed; the command could not start (bad arguments, unknown
    preset, unusable output folder); an interrupt (128 + the signal). */
enum ExitStatus
{
    allSucceeded = 0,
    someFailed = 1,
    cannotStart = 2,
};

struct BatchOptions
{
    std::vector<std::string> files;
    PresetRequest preset;
    ResultFormat format = ResultFormat::table;
    int jobs = 1;         // the batch's threads: files at once, and the gain searches' share
    bool verbose = false; // the engine's own lines on standard error
};

struct NormaliseOptions : BatchOptions
{
    std::filesystem::path outputFolder;
    bool overwrite = false;
};

/** The sub-commands. Each reads the user's settings file as the program does and prints its report to
    standard output and its problems to standard error; the result is the exit status. [main thread] */
int runMeasure (const BatchOptions& options);
int runNormalise (const NormaliseOptions& options);
int runPresets (ResultFormat format);

} // namespace kolu::cli
