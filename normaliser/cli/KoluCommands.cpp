/*
 * Runs the three sub-commands. Measure and normalise share one flow: BatchSetUp reads the settings
 * and selects the preset into a private copy, and runReported runs one job per file across the
 * batch's threads with a progress line. It prints each outcome as it is reported and folds them
 * into one success flag, which finalStatus turns, together with any interrupt, into the exit
 * status. A job checks its input and then drives a FileJob, and its failures become the outcome's
 * error text instead of stopping the batch. Normalise also plans every output name up front and
 * moves finished files out of a locked run folder inside the output folder.
 */
#include "KoluCommands.h"

#include "BatchProgress.h"
#include "BatchRunner.h"
#include "ConsoleOutput.h"
#include "EngineFiles.h"
#include "FileJob.h"
#include "FileNames.h"
#include "InputCheck.h"
#include "InterruptSignals.h"
#include "LeftoverFolders.h"
#include "NormalisedFileWriter.h"
#include "OutputPlacement.h"
#include "PrivateTemporaryFolder.h"
#include "presets/PresetTexts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace kolu::cli
{

namespace fs = std::filesystem;

namespace
{
// Given to files whose job starts after an interrupt, so they are reported as not done rather than
// processed.
constexpr const char* interruptedBeforeStart = "Interrupted before it was processed";

// Loudness is measured over blocks of 400 ms: a shorter file has no integrated loudness to bring anywhere.
constexpr double shortestNormalisable = 0.4;

// Column width for file names: at least 4, the length of "NAME", and at most 60, so one long path
// does not push every column aside; e.g. names of 3 and 80 characters give 60.
int widestName (const std::vector<std::string>& files)
{
    std::size_t widest = 4;
    for (const auto& file : files)
        widest = std::max (widest, readableName (file).size());
    return static_cast<int> (std::min<std::size_t> (widest, 60));
}

void complain (const std::string& text) { std::cerr << "kolu: " << text << std::endl; }

// The batch's threads are shared out: as many files as threads run at once, and each file's gain search gets
// the threads no other file is using, never one per processor on top.
int gainSearchShare (const BatchOptions& options)
{
    // E.g. 8 jobs and 3 files: 3 files run at once and each search gets 8 / 3 = 2 threads; 8 jobs
    // and 20 files give 1 each; an empty file list still divides by 1.
    const auto filesAtOnce = std::max (1, std::min (options.jobs, static_cast<int> (options.files.size())));
    return std::max (1, options.jobs / filesAtOnce);
}

int finalStatus (bool allFine)
{
    // An interrupt outranks failures: the status is 128 + the signal even when every reported file
    // succeeded, e.g. 130 after Ctrl-C (SIGINT is 2).
    if (wasInterrupted())
    {
        complain ("Interrupted: the files reported as interrupted were not finished, and nothing of them was kept");
        return 128 + interruptSignal();
    }
    return allFine ? allSucceeded : someFailed;
}

/** What every batch needs: the user's settings read once, a private copy with the request selected, and the
    inputs as the engine opens them. */
struct BatchSetUp
{
    // Members are built in declaration order, so privateFolder exists before settings and
    // engineFiles use its folder. inputs keeps the command line's order, so inputs[i] is files[i]
    // as the engine opens it. A throw here ends either command with cannotStart.
    BatchSetUp (const PresetRequest& request, const std::vector<std::string>& files)
        : settings (userSettings, request, privateFolder.getFolder()), engineFiles (privateFolder.getFolder())
    {
        for (const auto& file : files)
            inputs.push_back (engineFiles.fileFor (file));
    }

    LoudnessAnalyserPluginSettings userSettings;
    PrivateTemporaryFolder privateFolder;
    BatchSettings settings;
    EngineFiles engineFiles;
    std::vector<juce::File> inputs; // one per file of the command line
};

/** Where a job sends the engine's lines: under --verbose to standard error, whole, after the file's name. */
EngineLineListener engineLinesFor (const BatchOptions& options, ConsoleOutput& console, const std::string& file)
{
    // Without --verbose the listener is empty. The lambda captures console by reference, so it
    // must not outlive the command's ConsoleOutput.
    if (!options.verbose)
        return {};
    return [&console, name = readableName (file)] (const juce::String& line)
    { console.writeErrorLine (name + ": " + line.toStdString()); };
}

template <typename Outcome>
bool runReported (const BatchOptions& options, ConsoleOutput& console, const std::string& header,
                  const std::function<Outcome (std::size_t, int, BatchProgress&)>& job,
                  const std::function<std::string (const Outcome&)>& line,
                  const std::function<bool (const Outcome&)>& ok)
{
    // Progress is drawn only for the table on a terminal, so JSON or CSV output sent to a pipe
    // carries no status lines.
    const bool drawProgress = options.format == ResultFormat::table && ConsoleOutput::isTerminal();
    BatchProgress progress (drawProgress ? &console : nullptr, options.files.size(), options.jobs);
    if (!header.empty())
        console.writeLine (header);

    bool allFine = true;
    // Three callbacks: the job runs on a worker slot between progress start and finish, the second
    // takes each outcome as it is reported, and the third redraws the progress.
    runBatch<Outcome> (
        options.files.size(), options.jobs,
        [&] (std::size_t index, int slot)
        {
            progress.start (slot, fs::path (options.files[index]).filename().string());
            auto outcome = job (index, slot, progress);
            progress.finish (slot);
            return outcome;
        },
        [&] (std::size_t, Outcome& outcome)
        {
            allFine = allFine && ok (outcome);
            progress.countReported();
            console.writeLine (line (outcome));
            // For JSON and CSV each failure is also written to standard error, with the file's
            // name; the table format leaves this line out.
            if (!ok (outcome) && options.format != ResultFormat::table)
                console.writeErrorLine ("kolu: " + readableName (outcome.file) + ": " + outcome.error);
            progress.draw();
        },
        [&] { progress.draw(); });
    // An empty status is shown after the batch, replacing whatever progress was last drawn.
    console.showStatus ({});
    return allFine;
}
} // namespace

int runMeasure (const BatchOptions& options)
{
    // Set before runReported starts any batch thread, as catchInterruptSignals requires.
    catchInterruptSignals();
    std::unique_ptr<BatchSetUp> setUp;
    try
    {
        setUp = std::make_unique<BatchSetUp> (options.preset, options.files);
    }
    catch (const std::exception& e)
    {
        complain (e.what());
        return cannotStart;
    }

    // Read once on the main thread and captured by reference in every job, so the jobs share these
    // values instead of asking the settings each time.
    const auto presetName = setUp->settings.getPreset().preset.Name;
    const auto settingsFile = setUp->settings.getFile();
    const auto scratch = setUp->privateFolder.getFolder();
    const ResultPrinter printer (options.format, widestName (options.files));
    const auto searchThreads = gainSearchShare (options);
    ConsoleOutput console;

    const auto allFine = runReported<MeasureOutcome> (
        options, console, printer.measureHeader(),
        [&] (std::size_t index, int slot, BatchProgress& progress)
        {
            // Readings start as nullopt and stay so when the job is skipped or fails; only the
            // error text decides whether the file counts as fine.
            MeasureOutcome outcome{ options.files[index], presetName, std::nullopt, {} };
            if (wasInterrupted())
            {
                outcome.error = interruptedBeforeStart;
                return outcome;
            }
            try
            {
                // checkInput throws with the cause before any FileJob is built; unlike normalise,
                // measure accepts short and silent files.
                checkInput (options.files[index], setUp->inputs[index]);
                FileJob fileJob (settingsFile, scratch, searchThreads,
                                 engineLinesFor (options, console, options.files[index]));
                outcome.readings = fileJob.analyse (setUp->inputs[index], [&] (JobPhase phase, float done)
                                                    { return progress.update (slot, phase, done); });
            }
            catch (const std::exception& e)
            {
                outcome.error = e.what();
            }
            return outcome;
        },
        [&] (const MeasureOutcome& outcome) { return printer.measureLine (outcome); },
        [] (const MeasureOutcome& outcome) { return outcome.error.empty(); });
    return finalStatus (allFine);
}

int runNormalise (const NormaliseOptions& options)
{
    catchInterruptSignals();
    std::unique_ptr<BatchSetUp> setUp;
    std::unique_ptr<PrivateTemporaryFolder> unfinishedOutputs;
    std::unique_ptr<RunLock> runLock;
    std::vector<PlannedOutput> plan;
    try
    {
        setUp = std::make_unique<BatchSetUp> (options.preset, options.files);
        // Refused before the output folder is made, so that nothing is left behind.
        refuseLimitAboveFullScale (setUp->settings.getPreset().preset, setUp->inputs);

        std::error_code error;
        // The error_code form stops create_directories from throwing; success is judged by
        // is_directory afterwards, so an existing folder passes and a plain file of that name
        // fails.
        fs::create_directories (options.outputFolder, error);
        if (!fs::is_directory (options.outputFolder))
            throw std::runtime_error ("Cannot create the output folder " +
                                      readableName (options.outputFolder.native()) +
                                      (error ? ": " + error.message() : std::string()));
        // The engine writes each file inside the output folder, so that moving it into place is one rename on
        // the same disk; until then it carries no name of an output. Its lock tells later runs that it is in use.
        unfinishedOutputs =
            std::make_unique<PrivateTemporaryFolder> (setUp->engineFiles.fileFor (options.outputFolder));
        // The lock is created exclusively in the fresh run folder and held for the whole batch.
        // clearLeftoverFolders cannot take a lock that is held, so this run's own folder is
        // neither removed nor reported.
        runLock = std::make_unique<RunLock> (unfinishedOutputs->getFolder().getFullPathName().toStdString());
        // Leftovers whose lock could be taken and that hold only plain files are removed without a
        // word; only the unclear ones draw this warning.
        for (const auto& left : clearLeftoverFolders (options.outputFolder).unclear)
            complain ("warning: " + readableName (left.native()) +
                      " looks left behind by a run that was stopped; remove it once no kolu run writes into " +
                      readableName (options.outputFolder.native()));

        juce::AudioFormatManager writerFormats;
        // WAV becomes the manager's default format; chooseFormat picks each output's format and
        // extension from its input.
        writerFormats.registerFormat (new juce::WavAudioFormat(), true);
        writerFormats.registerFormat (new juce::AiffAudioFormat(), false);
        std::vector<fs::path> inputs;
        std::vector<std::string> extensions;
        for (const auto& file : options.files)
        {
            inputs.emplace_back (file);
            juce::String extension;
            // inputs.size() - 1 is the index of the file just added, which matches setUp->inputs.
            NormalisedFileWriter::chooseFormat (writerFormats, setUp->inputs[inputs.size() - 1], extension);
            extensions.push_back (extension.toStdString());
        }
        // Every output name is planned before any file is processed. A file whose plan has a
        // problem is reported with it and never processed, while the other files still run.
        plan = planOutputs (inputs, extensions, options.outputFolder, options.overwrite);
    }
    catch (const std::exception& e)
    {
        complain (e.what());
        return cannotStart;
    }

    const auto presetName = setUp->settings.getPreset().preset.Name;
    const auto settingsFile = setUp->settings.getFile();
    const auto outputsFolder = unfinishedOutputs->getFolder();
    const ResultPrinter printer (options.format, widestName (options.files));
    const auto searchThreads = gainSearchShare (options);
    ConsoleOutput console;

    const auto allFine = runReported<NormaliseOutcome> (
        options, console, printer.normaliseHeader(),
        [&] (std::size_t index, int slot, BatchProgress& progress)
        {
            NormaliseOutcome outcome;
            outcome.file = options.files[index];
            outcome.preset = presetName;
            if (!plan[index].problem.empty())
            {
                outcome.error = plan[index].problem;
                return outcome;
            }
            if (wasInterrupted())
            {
                outcome.error = interruptedBeforeStart;
                return outcome;
            }
            try
            {
                const auto onProgress = [&] (JobPhase phase, float done)
                { return progress.update (slot, phase, done); };
                const auto facts = checkInput (outcome.file, setUp->inputs[index]);
                // E.g. a 0.25 s file is refused with "too short: 0.25 s"; one of 0.4 s or longer
                // passes.
                if (facts.seconds < shortestNormalisable)
                    throw std::runtime_error ("too short: " + juce::String (facts.seconds, 2).toStdString() +
                                              " s, and loudness is measured over blocks of 0.4 s");
                FileJob fileJob (settingsFile, outputsFolder, searchThreads,
                                 engineLinesFor (options, console, outcome.file));
                const auto readings = fileJob.analyse (setUp->inputs[index], onProgress);
                // A file whose every block is gated out has no integrated loudness, so no gain
                // could bring it to the target.
                if (!readings.integratedLoudness.has_value())
                    throw std::runtime_error (
                        "silent (its integrated loudness cannot be measured), so it cannot be normalised");
                // The result is written into outputsFolder, the run folder inside the output
                // folder, under a name that is no output's yet.
                fileJob.normalise (onProgress);
                const auto finished = fs::path (fileJob.getNormalisedFile().getFullPathName().toStdString());
                try
                {
                    // If the move fails, the finished file is deleted before rethrowing, so the
                    // run folder keeps nothing of a failed file.
                    moveIntoPlace (finished, plan[index].destination, options.overwrite);
                }
                catch (...)
                {
                    fs::remove (finished);
                    throw;
                }
                // These fields are set only after the move succeeded, so a reported output path
                // names a file that was moved into place.
                outcome.output = plan[index].destination.string();
                outcome.gainDb = fileJob.getGainDb();
                outcome.passes = fileJob.getPassCount();
                outcome.written = fileJob.readOutput();
            }
            catch (const std::exception& e)
            {
                outcome.error = e.what();
            }
            return outcome;
        },
        [&] (const NormaliseOutcome& outcome) { return printer.normaliseLine (outcome); },
        [] (const NormaliseOutcome& outcome) { return outcome.error.empty(); });
    return finalStatus (allFine);
}

// Lists the presets straight from the user's settings, with no batch and no interrupt handling;
// problems reading them go to standard error and the listing continues.
int runPresets (ResultFormat format)
{
    try
    {
        LoudnessAnalyserPluginSettings settings;
        juce::StringArray problems;
        const auto presets = settings.GetAllPresets (&problems);
        const auto lastUsed = settings.GetLastPresetName();
        for (const auto& problem : problems)
            complain (problem.toStdString());

        std::vector<std::string> names;
        for (const auto& p : presets)
            names.push_back (p.preset.Name);
        const auto nameWidth = widestName (names);
        const auto pad = [] (std::string text, std::size_t width)
        {
            // pad never truncates: a longer text keeps its length and shifts the next column, and
            // two spaces always follow.
            text.resize (std::max (text.size(), width), ' ');
            return text + "  ";
        };

        if (format == ResultFormat::table)
            std::cout << pad ("NAME", (std::size_t) nameWidth) << pad ("TARGET", 11) << pad ("TOLERANCE", 14)
                      << pad ("TRUE PEAK", 10) << pad ("SHORT-TERM", 11) << "KIND\n";
        else if (format == ResultFormat::csv)
            std::cout << "name,kind,target,upper_limit,lower_limit,max_true_peak,short_term_limit,loudness_unit,"
                         "dialogue_gating,last_used\n";

        for (const auto& entry : presets)
        {
            auto preset = entry.preset;
            const auto unit = getFullScaleLoudnessUnit (preset).toStdString();
            // A non-finite short-term limit means none: the table shows "-" and JSON gets null.
            const std::optional<float> shortTerm = std::isfinite (preset.ShortTermLoudnessLimit)
                                                       ? std::optional<float> (preset.ShortTermLoudnessLimit)
                                                       : std::nullopt;
            const auto kind = std::string (preset.IsFactoryPreset ? "factory" : "user");
            // Compared as juce::String with the last-used name, so only an exact, case-sensitive
            // match is marked.
            const bool isLast = juce::String (preset.Name) == lastUsed;
            if (format == ResultFormat::table)
            {
                std::cout << pad (preset.Name, (std::size_t) nameWidth)
                          << pad (formatNumber (preset.TargetIntegratedLoudness, 1) + " " + unit, 11)
                          << pad (formatNumber (preset.LowerIntegratedLoudnessToleranceLimit, 1) + " .. " +
                                      formatNumber (preset.UpperIntegratedLoudnessToleranceLimit, 1),
                                  14)
                          << pad (formatNumber (preset.MaxTruePeak, 1) + " dBTP", 10)
                          << pad (shortTerm.has_value() ? formatNumber (shortTerm, 1) + " " + unit : "-", 11) << kind
                          << (isLast ? " (last used)" : "") << "\n";
            }
            else if (format == ResultFormat::csv)
            {
                std::cout << csvField (preset.Name) << "," << kind << ","
                          << formatNumber (preset.TargetIntegratedLoudness, 2) << ","
                          << formatNumber (preset.UpperIntegratedLoudnessToleranceLimit, 2) << ","
                          << formatNumber (preset.LowerIntegratedLoudnessToleranceLimit, 2) << ","
                          << formatNumber (preset.MaxTruePeak, 2) << "," << formatNumber (shortTerm, 2) << "," << unit
                          << "," << (preset.UseDialogueGating ? "true" : "false") << "," << (isLast ? "true" : "false")
                          << "\n";
            }
            else
            {
                const auto number = [] (std::optional<float> v) {
                    // Rounds to two decimals like the CSV columns, e.g. -23.456 becomes -23.46;
                    // nullopt becomes JSON null.
                    return v.has_value() ? nlohmann::ordered_json (std::round (*v * 100.0) / 100.0)
                                         : nlohmann::ordered_json (nullptr);
                };
                const nlohmann::ordered_json object{
                    { "name", preset.Name },
                    { "kind", kind },
                    { "target", number (preset.TargetIntegratedLoudness) },
                    { "upper_limit", number (preset.UpperIntegratedLoudnessToleranceLimit) },
                    { "lower_limit", number (preset.LowerIntegratedLoudnessToleranceLimit) },
                    { "max_true_peak", number (preset.MaxTruePeak) },
                    { "short_term_limit", number (shortTerm) },
                    { "loudness_unit", unit },
                    { "true_peak_unit", "dBTP" },
                    { "dialogue_gating", preset.UseDialogueGating },
                    { "last_used", isLast }
                };
                // An indent of -1 keeps each object on one line, as JSON Lines needs, and
                // error_handler_t::replace substitutes invalid UTF-8 in a name instead of
                // throwing.
                std::cout << object.dump (-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
            }
        }
        std::cout << std::flush;
        return allSucceeded;
    }
    catch (const std::exception& e)
    {
        complain (e.what());
        return cannotStart;
    }
}

} // namespace kolu::cli
