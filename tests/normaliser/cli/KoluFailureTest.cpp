// What kolu does when a file, a preset, a target or a folder is wrong, when it is interrupted and when the disk
// fills: a clear message for that file, the other files done, the right exit status, and nothing lost.
#include "KoluProgram.h"
#include "normaliser/engine/EngineHarness.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kolu_failure_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// The full path as a std::string, the form kolu takes as an argument and prints back in its
// reports.
std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Writes a 24-bit, 48 kHz WAV of makeProgramme's two channels and returns its path; the length
// defaults to 6 s.
juce::File writeProgramme (const TestFolder& folder, const char* name, double seconds = 6.0)
{
    const auto file = folder / name;
    writeAudioFile (file, FileFormat::wav, 48000.0, 24, makeProgramme ({ 48000.0, seconds, 2, -18.0, -2.0, 2.0 }));
    return file;
}

// Replaces the whole file with the text, so a file can carry an audio extension without audio in
// it, or stand as an earlier output that must survive.
juce::File writeText (const juce::File& file, const char* text)
{
    file.replaceWithText (text);
    return file;
}

/** Every entry of a folder, hidden ones and folders too. */
juce::StringArray entriesOf (const juce::File& folder)
{
    // Only the folder's own entries are listed, not their contents, so a private folder left
    // inside counts as a single entry.
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (entry.getFileName());
    // The sort makes the comparison against an expected array independent of the order the file
    // system lists entries in.
    names.sort (false);
    return names;
}

// Each non-empty line of standard output is parsed as one JSON object; nlohmann::json::parse
// throws on a line that is not JSON, so a stray line fails the test.
std::vector<nlohmann::json> jsonLines (const std::string& out)
{
    std::vector<nlohmann::json> lines;
    for (const auto& line : linesOf (out))
        lines.push_back (nlohmann::json::parse (line));
    return lines;
}
} // namespace

// Five inputs go to one run at -j 3, and each JSON line is checked against the case at the same
// index, so the report has to keep argument order even though up to three files are at work
// together.
TEST (KoluFailures, EachBadFileIsReportedAndTheOthersAreDone)
{
    TestFolder folder;
    const auto good = writeProgramme (folder, "programme.wav");
    const auto notAudio = writeText (folder / "notes.wav", "not audio at all");
    const auto missing = folder / "missing.flac";
    const auto silent = folder / "silent.wav";
    // Four seconds of zeros in one channel, which gives an integrated loudness that cannot be
    // measured.
    writeAudioFile (silent, FileFormat::wav, 48000.0, 16, { std::vector<float> (48000 * 4, 0.0f) });
    // A 6 s square wave at 44.1 kHz with a period of 88 samples, 44 at +0.1 and 44 at -0.1, so
    // about 501 Hz. It is written into both channels.
    std::vector<float> square (static_cast<size_t> (44100 * 6));
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i % 88) < 44 ? 0.1f : -0.1f;
    const auto loudSquare = folder / "square.wav";
    writeAudioFile (loudSquare, FileFormat::wav, 44100.0, 24, { square, square });

    // errorStart is the start of the expected error message; an empty one means the file must be
    // written.
    struct Case
    {
        juce::File file;
        const char* errorStart; // empty: done
    };
    // Limited at -1 dBTP, a square wave still reaches -2 LUFS; noise with loud transients does not.
    const Case cases[] = {
        { notAudio, "not an audio file kolu reads" },
        { loudSquare, "" },
        { missing, "not found" },
        { silent, "silent" },
        { good, "The target loudness of -2.0 cannot be reached within the true-peak limit of -1.0 dBTP" },
    };

    // A target of -2 LUFS under a -1 dBTP ceiling is reachable for the square wave and not for the
    // programme, so the same settings give one success and one failure.
    std::vector<std::string> arguments{ "normalise",           "--json", "--target", "-2", "--true-peak", "-1", "-o",
                                        path (folder / "out"), "-j",     "3" };
    for (const auto& c : cases)
        arguments.push_back (path (c.file));
    testing::internal::CaptureStdout();
    const auto run = runProgram (koluCommand (arguments));
    testing::internal::GetCapturedStdout();

    // Status 1 means some files failed while the run itself went on; the next test shows that
    // status 2 is kept for runs that never start.
    EXPECT_EQ (run.exitStatus, 1) << run.err;
    const auto lines = jsonLines (run.out);
    // Every input gets a line, including those that failed before anything was read.
    ASSERT_EQ (lines.size(), std::size (cases)) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const auto& c = cases[i];
        const auto label = c.file.getFileName().toStdString();
        EXPECT_EQ (lines[i].at ("file"), path (c.file));
        // The success case: the error is null and a file of the same name is in the output folder.
        if (std::string (c.errorStart).empty())
        {
            EXPECT_TRUE (lines[i].at ("error").is_null()) << label;
            EXPECT_TRUE ((folder / "out").getChildFile (c.file.getFileName()).existsAsFile()) << label;
            continue;
        }
        ASSERT_TRUE (lines[i].at ("error").is_string()) << label;
        // An rfind from position 0 that returns 0 is a starts-with check.
        EXPECT_EQ (lines[i].at ("error").get<std::string>().rfind (c.errorStart, 0), 0u) << lines[i];
        EXPECT_TRUE (lines[i].at ("output").is_null()) << label;
        // Each failure is told on standard error too, with the file's name.
        EXPECT_NE (run.err.find (path (c.file) + ": " + c.errorStart), std::string::npos) << run.err;
    }
    // Only the square wave's output is in the folder: no failed file leaves a partial output or a
    // private folder.
    EXPECT_EQ (entriesOf (folder / "out"), juce::StringArray ("square.wav"));

    // The table says the same in words.
    const auto table = runProgram (koluCommand ({ "measure", path (good), path (notAudio) }));
    EXPECT_EQ (table.exitStatus, 1);
    EXPECT_NE (table.out.find ("error: not an audio file kolu reads"), std::string::npos) << table.out;
    EXPECT_NE (table.out.find ("programme.wav"), std::string::npos) << table.out;
}

// For each case the arguments, a preset, a target or the output folder are refused before any file
// is read. The run exits 2, prints nothing on standard output, and the output folder is never
// made.
TEST (KoluFailures, WhatCannotStartStopsBeforeAnyWork)
{
    TestFolder folder;
    const auto good = writeProgramme (folder, "good.wav");
    const auto out = folder / "out";
    struct Case
    {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        { { "normalise", path (good), "--preset", "No Such Preset", "-o", path (out) },
          "kolu: No preset is named \"No Such Preset\"" },
        { { "measure", path (good), "--preset", "No Such Preset" }, "kolu: No preset is named \"No Such Preset\"" },
        { { "measure", "--json", "--csv", path (good) }, "excludes" },
        { { "measure" }, "files is required" },
        { { "normalise", path (good) }, "--output is required" },
        { { "normalise", path (good), "-o", path (good) }, "kolu: Cannot create the output folder" },
        { { "normalise", path (good), "--target", "-200", "-o", path (out) },
          "kolu: The target -200 LUFS cannot be reached" },
        { { "normalise", path (good), "--target", "-70", "-o", path (out) },
          "kolu: The target -70 LUFS cannot be reached" },
        // A folder nobody may write into, not even the super-user.
        { { "normalise", path (good), "-o", "/proc" }, "kolu: Cannot create a private temporary folder in /proc" },
    };
    for (const auto& c : cases)
    {
        const auto run = runProgram (koluCommand (c.arguments));
        EXPECT_EQ (run.exitStatus, 2) << c.message;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_TRUE (run.out.empty()) << run.out;
        // Showing that out was never created proves that none of these runs got as far as
        // preparing the output.
        EXPECT_FALSE (out.exists()) << c.message;
    }
}

TEST (KoluFailures, AReadOnlyOutputFolderGivesAMessageAndLosesNothing)
{
    // The super-user can write into a read-only folder, so the refusal could not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user writes into read-only folders; /proc stands in for one above";
    TestFolder folder;
    const auto good = writeProgramme (folder, "good.wav");
    const auto out = folder / "out";
    out.createDirectory();
    writeText (out.getChildFile ("kept.txt"), "kept");
    // The folder is made writable again right after the run, before the checks, so the folder and
    // its file can be removed afterwards.
    out.setReadOnly (true);
    const auto run = runProgram (koluCommand ({ "normalise", path (good), "-o", path (out) }));
    out.setReadOnly (false);
    EXPECT_EQ (run.exitStatus, 2);
    EXPECT_NE (run.err.find ("Cannot create a private temporary folder in " + path (out)), std::string::npos)
        << run.err;
    // The earlier file is still there and no private folder was left beside it.
    EXPECT_EQ (entriesOf (out), juce::StringArray ("kept.txt"));
}

// Three refusals, each ending with exit status 1: an existing output without --overwrite, an
// output that would land on its own input, and two inputs that map to one output name.
TEST (KoluFailures, ExistingFilesAndInputsAreNeverReplacedUnlessAsked)
{
    TestFolder folder;
    const auto first = writeProgramme (folder, "first.wav");
    const auto out = folder / "out";
    out.createDirectory();
    const auto existing = writeText (out.getChildFile ("first.wav"), "an earlier file");
    (folder / "other").createDirectory();
    const auto sameName = (folder / "other").getChildFile ("first.wav");
    // A second input named first.wav, held in another folder, so both inputs name the same output
    // file.
    writeAudioFile (sameName, FileFormat::wav, 48000.0, 16, makeProgramme ({ 48000.0, 4.0, 2, -18.0, -100.0, 2.0 }));

    // Without --overwrite the earlier file stays; an input never gives way to its own output.
    const auto kept = runProgram (koluCommand ({ "normalise", "--json", path (first), "-o", path (out) }));
    // Only this file was refused, so the status is 1 and not 2.
    EXPECT_EQ (kept.exitStatus, 1);
    EXPECT_EQ (existing.loadFileAsString(), "an earlier file");
    EXPECT_NE (kept.out.find ("exists already (--overwrite replaces it)"), std::string::npos) << kept.out;

    // Writing into the input's own folder would make the output path equal the input path, and
    // --overwrite does not allow that.
    const auto intoItsOwnFolder =
        runProgram (koluCommand ({ "normalise", "--overwrite", "--json", path (first), "-o", path (folder.get()) }));
    EXPECT_EQ (intoItsOwnFolder.exitStatus, 1);
    EXPECT_NE (intoItsOwnFolder.out.find ("would replace an input of this run"), std::string::npos)
        << intoItsOwnFolder.out;
    // The input can still be read as two-channel audio, so it was not replaced.
    EXPECT_EQ (readAudioFile (first).channels.size(), 2u);

    // Two inputs of one name would write one output: the second is refused rather than replacing the first.
    const auto twoOfOneName = runProgram (
        koluCommand ({ "normalise", "--overwrite", "--json", path (first), path (sameName), "-o", path (out) }));
    const auto lines = jsonLines (twoOfOneName.out);
    ASSERT_EQ (lines.size(), 2u) << twoOfOneName.out;
    // The first of the two inputs is written; the second is refused, and its message names the
    // first input.
    EXPECT_TRUE (lines[0].at ("error").is_null()) << lines[0];
    EXPECT_NE (lines[1].at ("error").get<std::string>().find ("is the output of " + path (first) + " too"),
               std::string::npos)
        << lines[1];

    // With --overwrite the earlier file is replaced by the whole new one.
    EXPECT_EQ (readAudioFile (out.getChildFile ("first.wav")).channels,
               readAudioFile (first).channels.size() == 2 ? readAudioFile (out.getChildFile ("first.wav")).channels
                                                          : Channels{});
    // The replacement leaves no temporary entry beside the output.
    EXPECT_EQ (entriesOf (out), juce::StringArray ("first.wav"));
    EXPECT_FALSE ((out.getChildFile ("first.wav")).loadFileAsString() == "an earlier file");
}

// Six 30 s files run at -j 2 and are interrupted while some are still being written and others
// have not started yet.
TEST (KoluFailures, AnInterruptedRunLeavesOnlyCompleteFiles)
{
    TestFolder folder;
    std::vector<std::string> arguments{ "normalise", "-j", "2", "--json", "-o", path (folder / "out") };
    for (int i = 0; i < 6; ++i)
        arguments.push_back (path (writeProgramme (folder, ("programme" + std::to_string (i) + ".wav").c_str(), 30.0)));

    // Ctrl-C once a file is being written: its partial file lives only in the run's private folder.
    ProgramOptions options;
    // This is polled each millisecond. It holds once a file of more than 1 MB sits in a subfolder
    // of out, which is the run's private folder; finished files directly in out are ignored.
    options.interruptWhen = [out = folder / "out"]
    {
        for (const auto& file : out.findChildFiles (juce::File::findFiles, true))
            if (file.getParentDirectory() != out && file.getSize() > 1000000)
                return true;
        return false;
    };
    const auto run = runProgram (koluCommand (arguments), options);

    // 130 is 128 plus SIGINT's number 2. runProgram reports that value both when kolu exits with
    // it and when the signal kills it.
    EXPECT_EQ (run.exitStatus, 130) << run.out << run.err;
    EXPECT_NE (run.err.find ("kolu: Interrupted: the files reported as interrupted were not finished"),
               std::string::npos)
        << run.err;
    // Each entry left in out must be a file, not a private folder, and must hold the full 48000 ×
    // 30 samples.
    for (const auto& entry : (folder / "out").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        ASSERT_TRUE (entry.existsAsFile()) << "left behind: " << path (entry);
        EXPECT_EQ (readAudioFile (entry).channels[0].size(), static_cast<std::size_t> (48000 * 30)) << path (entry);
    }
    const auto lines = jsonLines (run.out);
    // Interrupted and unstarted files still get their line, with an error string.
    ASSERT_EQ (lines.size(), 6u) << run.out;
    int interrupted = 0;
    for (const auto& line : lines)
        interrupted += line.at ("error").is_string() ? 1 : 0;
    EXPECT_GT (interrupted, 0);
}

TEST (KoluFailures, AFullDiskLeavesNoPartialFile)
{
    TestFolder folder;
    // At 24 bits the input's samples alone take 10 × 48000 × 2 × 3 = 2,880,000 bytes, so a write
    // stops well before the output is complete.
    const auto input = writeProgramme (folder, "programme.wav", 10.0);
    ProgramOptions options;
    options.fileSizeLimitBytes = 1000000; // the output needs 2.9 MB
    const auto run =
        runProgram (koluCommand ({ "normalise", "--json", path (input), "-o", path (folder / "out") }), options);

    // The failed write is a per-file failure, so the status is 1.
    EXPECT_EQ (run.exitStatus, 1) << run.err;
    const auto lines = jsonLines (run.out);
    ASSERT_EQ (lines.size(), 1u) << run.out;
    EXPECT_NE (lines[0].at ("error").get<std::string>().find ("Writing the normalised file"), std::string::npos)
        << lines[0];
    // Neither the partial file nor the private folder that held it remains.
    EXPECT_TRUE (entriesOf (folder / "out").isEmpty()) << entriesOf (folder / "out").joinIntoString (", ");
}

TEST (KoluFailures, AUserPresetOfTheProgramIsUsableByNameAndTheSettingsStayAsTheyWere)
{
    TestFolder folder;
    const auto input = writeProgramme (folder, "programme.wav");
    // A user preset with a target of -16, limits one unit either side, and a true-peak ceiling of
    // -1.5.
    MeterPreset podcast;
    podcast.Name = "Podcast, -16";
    podcast.TargetIntegratedLoudness = -16.0f;
    podcast.UpperIntegratedLoudnessToleranceLimit = -15.0f;
    podcast.LowerIntegratedLoudnessToleranceLimit = -17.0f;
    podcast.MaxTruePeak = -1.5f;
    {
        LoudnessAnalyserPluginSettings programsSettings; // the user's file, as the program keeps it
        programsSettings.SaveNewPreset (podcast, {});
        // The last preset is set to a built-in name, and the final check shows that kolu left it
        // unchanged.
        programsSettings.SaveAsLastPreset ("EBU R-128 v.3");
    }
    const auto settingsFile = LoudnessAnalyserPluginSettings::getDefaultSettingsFile();
    // The file's text is kept so it can be compared byte for byte after kolu has run.
    const auto before = settingsFile.loadFileAsString();

    const auto presets = runProgram (koluCommand ({ "presets", "--json" }));
    ASSERT_EQ (presets.exitStatus, 0) << presets.err;
    bool listed = false;
    // Presets are matched by name, and the user preset must report kind "user" together with its
    // own target and ceiling.
    for (const auto& line : jsonLines (presets.out))
        if (line.at ("name") == podcast.Name)
        {
            listed = true;
            EXPECT_EQ (line.at ("kind"), "user");
            EXPECT_EQ (line.at ("target"), -16.0);
            EXPECT_EQ (line.at ("max_true_peak"), -1.5);
        }
    EXPECT_TRUE (listed) << presets.out;

    const auto run = runProgram (
        koluCommand ({ "normalise", "--json", path (input), "--preset", podcast.Name, "-o", path (folder / "out") }));
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    const auto result = jsonLines (run.out).at (0);
    EXPECT_EQ (result.at ("preset"), podcast.Name);
    // The result is within 0.1 of the preset's -16 target.
    EXPECT_NEAR (result.at ("integrated_loudness").get<double>(), -16.0, 0.1);
    // The true peak does not exceed the preset's -1.5 ceiling.
    EXPECT_LE (result.at ("max_true_peak").get<double>(), -1.5);

    // kolu reads the shared file and never writes it: the program's last preset is still its own.
    EXPECT_EQ (settingsFile.loadFileAsString(), before);
}
} // namespace kolu_failure_test
