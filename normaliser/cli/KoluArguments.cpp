/*
 * Builds the `kolu` command line with CLI11: three sub-commands (measure, normalise with its alias
 * normalize, and presets), each with its own options and format flags bound straight into option
 * structs. After parsing, the job counts are lowered to the processors this process may use, and
 * the chosen sub-command is handed to runMeasure, runNormalise or runPresets. Parse errors, --help
 * and --version are printed by CLI11 and mapped onto the exit statuses. A normalise target at or
 * below the absolute gate is refused here, before any work starts.
 */
#include "KoluArguments.h"

#include "KoluCommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include <sched.h>

namespace kolu::cli
{

namespace
{
const char* const exitStatusHelp = "Exit status: 0 when every file succeeded, 1 when some file failed (the others "
                                   "are still done), 2 when the command could not start, 128 + the signal when "
                                   "interrupted (130 for Ctrl-C).";

// The processors this process may run on (taskset, a container's share), not every one the machine has.
int processorCount()
{
    // When sched_getaffinity fails the count is 1, and a CPU_COUNT of 0 is raised to 1, so jobs is
    // never zero.
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        return std::max (1, CPU_COUNT (&allowed));
    return 1;
}

// At or below the absolute gate of -70 LUFS every block of the result would be gated out: no file can reach
// such a target.
constexpr float absoluteGate = -70.0f;

// No --target means the preset's own target is used, so only a value given on the command line is
// checked; e.g. -70 is refused and -69.9 accepted.
bool isReachableTarget (const std::optional<float>& target) { return !target.has_value() || *target > absoluteGate; }

struct FormatFlags
{
    bool json = false;
    bool csv = false;

    // --json wins over --csv, though both cannot be set because the flags exclude each other;
    // neither flag gives the table.
    ResultFormat format() const { return json ? ResultFormat::json : csv ? ResultFormat::csv : ResultFormat::table; }
};

void addFormatFlags (CLI::App& command, FormatFlags& flags)
{
    auto* jsonFlag = command.add_flag ("--json", flags.json, "One JSON object per line (JSON Lines)");
    auto* csvFlag = command.add_flag ("--csv", flags.csv, "Comma-separated values with a header line");
    jsonFlag->excludes (csvFlag);
}

void addBatchOptions (CLI::App& command, BatchOptions& options, FormatFlags& flags, bool fileRequired)
{
    command.add_option ("files", options.files, "Audio files (WAV, AIFF, FLAC, Ogg Vorbis)")->required (fileRequired);
    // The range 1..1024 only bounds what the parser accepts; runKolu then lowers jobs to the
    // processor count.
    command
        .add_option ("-j,--jobs", options.jobs,
                     "Threads for the batch, at most the processor count (the default): as many files are "
                     "processed at once, and a file's gain search takes the threads no other file needs")
        ->check (CLI::Range (1, 1024));
    command.add_option ("-p,--preset", options.preset.presetName,
                        "Preset by name, factory or your own (default: the one last used in the program); "
                        "`kolu presets` lists them");
    command.add_flag ("-v,--verbose", options.verbose,
                      "Also show the engine's own lines (each gain-search pass, the time the search took) on "
                      "standard error, each starting with the file's name");
    addFormatFlags (command, flags);
}
} // namespace

int runKolu (int argc, char** argv)
{
    CLI::App app{ "kolu: measure loudness and normalise audio files with the Kolu Loudness Normaliser's engine" };
    app.footer (exitStatusHelp);
    // Exactly one sub-command must be given; with none, parse throws, and the message ends the run
    // with cannotStart.
    app.require_subcommand (1);
    app.set_version_flag ("--version", "kolu " KOLU_VERSION);

    BatchOptions measureOptions;
    // Set before parsing, so --jobs overwrites it when given; otherwise the default is every
    // processor this process may use.
    measureOptions.jobs = processorCount();
    FormatFlags measureFormat;
    auto* measure = app.add_subcommand (
        "measure", "Integrated loudness, loudness range, maximum momentary and short-term loudness, maximum "
                   "true peak, and whether each file complies with the preset");
    addBatchOptions (*measure, measureOptions, measureFormat, true);

    NormaliseOptions normaliseOptions;
    normaliseOptions.jobs = processorCount();
    FormatFlags normaliseFormat;
    std::string outputFolder;
    auto* normalise = app.add_subcommand (
        "normalise", "Bring each file to the preset's target with the program's gain search and true-peak "
                     "limiter, and write it into the output folder as the program exports it");
    normalise->alias ("normalize");
    addBatchOptions (*normalise, normaliseOptions, normaliseFormat, true);
    normalise->add_option ("-o,--output", outputFolder, "Folder for the normalised files (made if missing)")
        ->required();
    normalise->add_option ("-t,--target", normaliseOptions.preset.targetLoudness,
                           "Integrated loudness target in LUFS, replacing the preset's");
    normalise->add_option ("--true-peak", normaliseOptions.preset.truePeakLimit,
                           "True-peak limit in dBTP, replacing the preset's");
    normalise->add_flag ("--overwrite", normaliseOptions.overwrite, "Replace existing files in the output folder");

    FormatFlags presetsFormat;
    auto* presets = app.add_subcommand ("presets", "The factory presets and your own, from the settings file the "
                                                   "program and the analyser share");
    addFormatFlags (*presets, presetsFormat);

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // app.exit prints the help, version or error text and returns 0 for --help and --version.
        // Those therefore end with allSucceeded, and every real parse error ends with cannotStart.
        const auto status = app.exit (e);
        return status == 0 ? allSucceeded : cannotStart;
    }

    // More threads than processors only take turns, each holding its files' audio meanwhile.
    measureOptions.jobs = std::min (measureOptions.jobs, processorCount());
    normaliseOptions.jobs = std::min (normaliseOptions.jobs, processorCount());

    // Only one sub-command can be parsed, so the first that was selects the run, and presets is
    // what remains.
    if (measure->parsed())
    {
        measureOptions.format = measureFormat.format();
        return runMeasure (measureOptions);
    }
    if (normalise->parsed())
    {
        // Checked before runNormalise, so a target no file can reach fails the whole command
        // before the output folder is made.
        if (!isReachableTarget (normaliseOptions.preset.targetLoudness))
        {
            std::cerr << "kolu: The target " << *normaliseOptions.preset.targetLoudness
                      << " LUFS cannot be reached: it must lie above " << absoluteGate
                      << " LUFS, the gate below which nothing is measured\n";
            return cannotStart;
        }
        // The format comes from the flags only now, and the output folder moves from the parsed
        // string into the path field.
        normaliseOptions.format = normaliseFormat.format();
        normaliseOptions.outputFolder = outputFolder;
        return runNormalise (normaliseOptions);
    }
    return runPresets (presetsFormat.format());
}

} // namespace kolu::cli
