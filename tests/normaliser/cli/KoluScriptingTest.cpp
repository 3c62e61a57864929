// kolu as a broadcast engineer's scripts use it: any file name the system allows, a report on standard output
// that holds nothing but the report, a cause for every file it cannot read, no more threads than it was given,
// and nothing left behind by a run that was killed.
#include "KoluProgram.h"
#include "normaliser/engine/EngineHarness.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <sys/file.h>
#include <unistd.h>

namespace kolu_scripting_test
{
using namespace kolu;
using namespace kolu::test;
namespace fs = std::filesystem;

namespace
{
// The full path as a std::string, which fs::path takes directly and which kolu prints back.
std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Loud noise with transients: brought to -10 LUFS it needs the gain search and the limiter, over a region long
// enough to be cut into several pieces that trial meters could measure side by side.
const ProgrammeSpec needsLimiting{ 48000.0, 150.0, 2, -18.0, -0.5, 2.0 };

// The default is a 3 s, 48 kHz stereo programme.
void writeProgramme (const fs::path& file, const ProgrammeSpec& spec = { 48000.0, 3.0, 2, -18.0, -100.0, 2.0 })
{
    // The harness writes through the framework, whose names are UTF-8: the file is written under a plain name
    // and renamed to the bytes under test.
    const auto plain = file.parent_path() / "plain-name.wav";
    writeAudioFile (juce::File (juce::String (plain.string())), FileFormat::wav, spec.sampleRate, 24,
                    makeProgramme (spec));
    // The rename replaces any file already at the target. It works on the path's raw bytes, so
    // names that are not UTF-8 and names with line breaks reach the disk as given, and
    // plain-name.wav does not remain.
    fs::rename (plain, file);
}

// Each non-empty line of standard output is parsed as one JSON object; a line that is not JSON
// throws and fails the test.
std::vector<nlohmann::json> jsonLines (const std::string& out)
{
    std::vector<nlohmann::json> lines;
    for (const auto& line : linesOf (out))
        lines.push_back (nlohmann::json::parse (line));
    return lines;
}

// Standard base64 decoding: each character adds 6 bits, and once 8 or more bits are held the top 8
// leave as one byte. Four characters give 24 bits, which is three bytes. The first '=' ends the
// loop.
std::string fromBase64 (const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const auto c : text)
    {
        if (c == '=')
            break;
        bits = (bits << 6) | static_cast<unsigned> (alphabet.find (c));
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes += static_cast<char> ((bits >> count) & 0xff);
        }
    }
    return bytes;
}

/** A name as a JSON line carries it: its bytes where given, else its text. */
std::string nameIn (const nlohmann::json& line, const std::string& key)
{
    // When a "_bytes" key is present, its base64 value gives the name's exact bytes, which the
    // plain text field cannot carry for names that are not UTF-8.
    return line.contains (key + "_bytes") ? fromBase64 (line.at (key + "_bytes").get<std::string>())
                                          : line.at (key).get<std::string>();
}

/** The records of a CSV text, read as RFC 4180 writes them: quoted fields may hold separators, quotes and line
    ends. */
std::vector<std::vector<std::string>> csvRecords (const std::string& text)
{
    // The parser starts with one record of one empty field. Inside quotes, a doubled quote adds a
    // single quote character, and commas and newlines stay in the field. Outside quotes, a comma
    // starts a new field and a newline starts a new record. For example, "say ""hi"".wav",x gives
    // the fields say "hi".wav and x.
    std::vector<std::vector<std::string>> records (1, std::vector<std::string> (1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                records.back().back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                records.back().back() += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
            records.back().emplace_back();
        else if (c == '\n')
            records.emplace_back (1);
        else
            records.back().back() += c;
    }
    // A text ending in a newline leaves one empty record at the end, and that record is dropped.
    if (records.back() == std::vector<std::string> (1))
        records.pop_back();
    return records;
}

// Each thread of a process has an entry under /proc/<pid>/task, so counting those entries counts
// its threads. Any error ends the loop and returns the count so far, which is 0 once the process
// is gone.
int threadsOf (pid_t process)
{
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator task ("/proc/" + std::to_string (process) + "/task", error), end; !error && task != end;
         task.increment (error))
        ++count;
    return count;
}
} // namespace

TEST (KoluScripting, EveryFileNameRoundTripsThroughEveryFormat)
{
    TestFolder folder;
    const fs::path root = path (folder.get());
    struct Case
    {
        std::string name;
        std::string inTable; // how a person reads it in the table
        const char* label;
    };
    // Each name goes into JSON and CSV exactly. inTable is the escaped form the table shows: a
    // byte that is not UTF-8 appears as \xE9, and a newline appears as \n.
    const Case cases[] = {
        { "Grüße.wav", "Grüße.wav", "UTF-8" },
        { "caf\xe9.wav", "caf\\xE9.wav", "Latin-1" },
        { "a,b.wav", "a,b.wav", "comma" },
        { "say \"hi\".wav", "say \"hi\".wav", "quote" },
        { "two\nlines.wav", "two\\nlines.wav", "newline" },
    };
    std::vector<std::string> files;
    for (const auto& c : cases)
    {
        writeProgramme (root / c.name);
        files.push_back ((root / c.name).string());
    }
    // All the test files are appended after the options of each command, in the order of cases.
    const auto commandFor = [&] (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.end(), files.begin(), files.end());
        return koluCommand (arguments);
    };

    const auto json = runProgram (commandFor ({ "measure", "--json" }));
    ASSERT_EQ (json.exitStatus, 0) << json.err;
    const auto jsonRows = jsonLines (json.out);
    ASSERT_EQ (jsonRows.size(), std::size (cases)) << json.out;

    const auto csv = runProgram (commandFor ({ "measure", "--csv" }));
    ASSERT_EQ (csv.exitStatus, 0) << csv.err;
    const auto csvRows = csvRecords (csv.out);
    // One row per file plus the header record; the newline inside a quoted name must not start a
    // record.
    ASSERT_EQ (csvRows.size(), std::size (cases) + 1) << csv.out;

    const auto table = runProgram (commandFor ({ "measure" }));
    ASSERT_EQ (table.exitStatus, 0) << table.err;
    const auto tableRows = linesOf (table.out);
    // One row per file plus the header line, so the escaped newline must not split a row.
    ASSERT_EQ (tableRows.size(), std::size (cases) + 1) << table.out;

    const auto out = root / "out";
    const auto written = runProgram (commandFor ({ "normalise", "--json", "-o", out.string() }));
    ASSERT_EQ (written.exitStatus, 0) << written.err;
    const auto writtenRows = jsonLines (written.out);
    ASSERT_EQ (writtenRows.size(), std::size (cases)) << written.out;

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (nameIn (jsonRows[i], "file"), files[i]) << c.label;
        EXPECT_TRUE (jsonRows[i].at ("integrated_loudness").is_number()) << c.label << " " << jsonRows[i];
        // The first CSV field is the exact path, with its comma, quotes and newline, and the last
        // field is the error, which is empty here.
        EXPECT_EQ (csvRows[i + 1].at (0), files[i]) << c.label;
        EXPECT_EQ (csvRows[i + 1].back(), "") << c.label << ": no error";
        // Each table row starts with the escaped path and a space, so a person reads one line per
        // file.
        EXPECT_EQ (tableRows[i + 1].rfind ((root / c.inTable).string() + " ", 0), 0u)
            << c.label << ": " << tableRows[i + 1];
        EXPECT_EQ (tableRows[i + 1].find ("error:"), std::string::npos) << c.label << ": " << tableRows[i + 1];
        // The output's name, taken from its bytes where given, equals the input's name inside out.
        EXPECT_EQ (nameIn (writtenRows[i], "output"), (out / c.name).string()) << c.label;
        EXPECT_TRUE (fs::is_regular_file (out / c.name)) << c.label;
    }
}

TEST (KoluScripting, PipedStandardOutputHoldsOnlyTheReport)
{
    TestFolder folder;
    const fs::path root = path (folder.get());
    std::vector<std::string> names{ "first.wav", "second.wav", "third.wav" };
    for (const auto& name : names)
        writeProgramme (root / name, { 48000.0, 8.0, 2, -18.0, -0.5, 2.0 });

    // Four runs, at -j 1 and -j 4, each with and without --verbose. Each run writes to its own
    // folder: out1, out1v, out4 or out4v.
    for (const auto* jobs : { "1", "4" })
    {
        for (const bool verbose : { false, true })
        {
            std::vector<std::string> arguments{ "normalise",
                                                "--target",
                                                "-10",
                                                "-j",
                                                jobs,
                                                "-o",
                                                (root / ("out" + std::string (jobs) + (verbose ? "v" : ""))).string() };
            if (verbose)
                arguments.push_back ("--verbose");
            for (const auto& name : names)
                arguments.push_back ((root / name).string());
            const auto run = runProgram (koluCommand (arguments));
            const auto label = std::string ("-j ") + jobs + (verbose ? " --verbose" : "");
            ASSERT_EQ (run.exitStatus, 0) << label << "\n" << run.out << run.err;

            const auto rows = linesOf (run.out);
            // A header row, then one row per file in argument order, even when four files run at
            // once.
            ASSERT_EQ (rows.size(), names.size() + 1) << label << "\n" << run.out;
            EXPECT_EQ (rows[0].rfind ("FILE", 0), 0u) << label;
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ (rows[i + 1].rfind ((root / names[i]).string() + " ", 0), 0u) << label << ": " << rows[i + 1];

            // The engine's lines go to standard error, and only when asked for: each whole, after its file's name.
            const auto lines = linesOf (run.err);
            // Without --verbose nothing at all goes to standard error.
            if (!verbose)
            {
                EXPECT_TRUE (run.err.empty()) << label << "\n" << run.err;
            }
            int searchLines = 0;
            for (const auto& line : lines)
            {
                // Each line on standard error must start with a file's full path and ": ", so
                // lines from files running in parallel are never mixed within one line.
                const auto named = std::any_of (names.begin(), names.end(),
                                                [&] (const std::string& name)
                                                { return line.rfind ((root / name).string() + ": ", 0) == 0; });
                EXPECT_TRUE (named) << label << ": " << line;
                // Lines that hold ": Gain : " are counted as the gain search's lines.
                searchLines += line.find (": Gain : ") != std::string::npos ? 1 : 0;
            }
            if (verbose)
            {
                // With --verbose, at least one gain search line is expected per file.
                EXPECT_GE (searchLines, static_cast<int> (names.size())) << label << "\n" << run.err;
            }
        }
    }
}

// Twelve inputs, or eleven when the super-user runs the test, each fail for a different reason
// after one good file. Each must be reported with its exact cause in JSON and on a standard error
// line of its own.
TEST (KoluScripting, EachUnreadableInputIsToldItsOwnCause)
{
    TestFolder folder;
    const fs::path root = path (folder.get());
    const auto good = root / "good.wav";
    writeProgramme (good, { 48000.0, 6.0, 2, -18.0, -100.0, 2.0 });
    // Writes exactly these bytes, replacing any earlier contents.
    const auto writeBytes = [] (const fs::path& file, const std::string& bytes)
    { std::ofstream (file, std::ios::binary) << bytes; };
    // Copies the first size bytes of source; if the source is shorter, the rest stays zero bytes
    // from the string's initial fill.
    const auto cutTo = [&] (const fs::path& source, const fs::path& cut, std::size_t size)
    {
        std::string bytes (size, '\0');
        std::ifstream (source, std::ios::binary).read (bytes.data(), static_cast<std::streamsize> (size));
        writeBytes (cut, bytes);
    };

    fs::create_directory (root / "folder.wav");
    writeBytes (root / "empty.wav", "");
    writeBytes (root / "text.wav", "These are notes, not audio.\n");
    std::string noise (5000, '\0');
    // The bytes are derived from the index alone, so the noise is the same on every run.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char> ((i * 2654435761u) >> 13);
    writeBytes (root / "random.wav", noise);
    // Ten bytes starting with "ID3", followed by the noise; the expected cause calls this an MP3
    // file.
    writeBytes (root / "song.mp3", std::string ("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + noise);
    // The 6 s 24-bit stereo programme carries 48000 × 2 × 3 = 288000 bytes per second, so its
    // first 100000 bytes hold about 0.35 s, the amount the message states.
    cutTo (good, root / "cut.wav", 100000);
    writeAudioFile (juce::File (juce::String ((root / "whole.aiff").string())), FileFormat::aiff, 48000.0, 16,
                    makeProgramme ({ 48000.0, 4.0, 2, -18.0, -100.0, 2.0 }));
    // At 16-bit stereo, 48000 × 2 × 2 = 192000 bytes make a second, so 50000 bytes hold about 0.26
    // s.
    cutTo (root / "whole.aiff", root / "cut.aiff", 50000);
    // Noise makes FLAC frames of many sizes, so a cut lands inside one.
    writeAudioFile (juce::File (juce::String ((root / "whole.flac").string())), FileFormat::flac, 48000.0, 16,
                    makeProgramme ({ 48000.0, 4.0, 2, -18.0, -100.0, 2.0 }));
    cutTo (root / "whole.flac", root / "halved.flac", fs::file_size (root / "whole.flac") / 2);
    // A 0.2 s mono file, shorter than the 0.4 s block that loudness is measured over.
    writeAudioFile (juce::File (juce::String ((root / "short.wav").string())), FileFormat::wav, 48000.0, 16,
                    makeProgramme ({ 48000.0, 0.2, 1, -18.0, -100.0, 2.0 }));
    writeAudioFile (juce::File (juce::String ((root / "silent.wav").string())), FileFormat::wav, 48000.0, 16,
                    { std::vector<float> (48000 * 4, 0.0f) });

    struct Case
    {
        std::string name;
        std::string error;
    };
    // The cases follow the good file in argument order, so case i is on JSON line i + 1.
    std::vector<Case> cases{
        { "missing.wav", "not found" },
        { "folder.wav", "a folder, not an audio file" },
        { "empty.wav", "empty (0 bytes)" },
        { "text.wav", "not an audio file kolu reads (WAV, AIFF, FLAC and Ogg Vorbis)" },
        { "random.wav", "not an audio file kolu reads (WAV, AIFF, FLAC and Ogg Vorbis)" },
        { "song.mp3", "an MP3 file; kolu reads WAV, AIFF, FLAC and Ogg Vorbis, not MP3" },
        { "cut.wav", "cut short: its header promises 6.00 s of audio, the file holds 0.35 s" },
        { "cut.aiff", "cut short: its header promises 4.00 s of audio, the file holds 0.26 s" },
        { "halved.flac", "cut short: its header promises 4.00 s of audio, the file holds 1.88 s" },
        { "short.wav", "too short: 0.20 s, and loudness is measured over blocks of 0.4 s" },
        { "silent.wav", "silent (its integrated loudness cannot be measured), so it cannot be normalised" },
    };
    if (geteuid() != 0) // the super-user reads every file
    {
        // A full copy of the good file whose permissions are then removed, so the only cause left
        // is that it cannot be opened.
        cutTo (good, root / "locked.wav", fs::file_size (good));
        fs::permissions (root / "locked.wav", fs::perms::none);
        cases.push_back ({ "locked.wav", "permission denied" });
    }

    // Whole files of every kind the check reads the header of are measured as ever.
    const auto whole = runProgram (koluCommand (
        { "measure", "--json", good.string(), (root / "whole.aiff").string(), (root / "whole.flac").string() }));
    // The intact WAV, AIFF and FLAC files must pass the same header checks that catch the cut
    // copies.
    EXPECT_EQ (whole.exitStatus, 0) << whole.out << whole.err;

    std::vector<std::string> arguments{ "normalise", "--json", "-o", (root / "out").string(), good.string() };
    for (const auto& c : cases)
        arguments.push_back ((root / c.name).string());
    const auto run = runProgram (koluCommand (arguments));

    EXPECT_EQ (run.exitStatus, 1) << run.err;
    const auto lines = jsonLines (run.out);
    ASSERT_EQ (lines.size(), cases.size() + 1) << run.out;
    EXPECT_TRUE (lines[0].at ("error").is_null()) << lines[0];
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& line = lines[i + 1];
        // The whole error text must match, not only its start.
        EXPECT_EQ (line.at ("error"), c.error) << c.name;
        // On standard error the name comes once, then the cause, on a line of its own.
        const auto told = "kolu: " + (root / c.name).string() + ": " + c.error;
        const auto errLines = linesOf (run.err);
        EXPECT_NE (std::find (errLines.begin(), errLines.end(), told), errLines.end()) << told << "\n" << run.err;
    }
}

TEST (KoluScripting, ABatchRunsNoMoreThreadsThanItsBudget)
{
    TestFolder folder;
    const fs::path root = path (folder.get());
    struct Case
    {
        int jobs;
        int files;
    };
    // Files that need the gain search, whose trial meters once took a thread per processor on top of -j.
    const Case cases[] = { { 1, 1 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments{ "normalise", "--target",
                                            "-10",       "--json",
                                            "-j",        std::to_string (c.jobs),
                                            "-o",        (root / ("out" + std::to_string (c.jobs))).string() };
        for (int i = 0; i < c.files; ++i)
        {
            const auto file = root / ("programme" + std::to_string (c.jobs) + std::to_string (i) + ".wav");
            if (!fs::exists (file))
                writeProgramme (file, needsLimiting);
            arguments.push_back (file.string());
        }
        int most = 0;
        ProgramOptions options;
        // The child's thread count is sampled every millisecond and most keeps the highest value
        // seen; a peak shorter than one sampling interval can be missed.
        options.whileRunning = [&most] (pid_t child) { most = std::max (most, threadsOf (child)); };
        const auto run = runProgram (koluCommand (arguments), options);
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        for (const auto& line : jsonLines (run.out))
            EXPECT_GT (line.at ("passes").get<int>(), 0) << "the gain search ran: " << line;

        // The main thread, and for each file at work its job thread, its pass thread, and either the pass's own
        // stages (reading, measuring and one oversampling helper for the second channel) or the gain search's
        // share of the budget (one thread here: the pass thread itself).
        const auto passStages = 3;
        // For -j 1 the budget is 1 + 1 × (2 + 3) = 6 threads; for -j 2 it is 1 + 2 × 5 = 11.
        const auto budget = 1 + c.jobs * (2 + passStages);
        EXPECT_LE (most, budget) << "-j " << c.jobs << " with " << c.files << " files";
        // More than one thread shows that at least one sample was taken while the work was
        // running.
        EXPECT_GT (most, 1) << "the sampling saw the run";
    }
}

TEST (KoluScripting, AKilledRunsLeftoversAreRemovedByTheNextRun)
{
    TestFolder folder;
    const fs::path root = path (folder.get());
    const auto out = root / "out";
    const auto input = root / "long.wav";
    writeProgramme (input, { 48000.0, 60.0, 2, -18.0, -100.0, 2.0 });

    // Killed once a file is being written into the run's private folder.
    ProgramOptions options;
    // SIGKILL cannot be caught, so the killed run has no chance to remove its own private folder.
    options.interruptSignal = SIGKILL;
    // This walks out recursively and holds once a file of more than 1 MB sits below a subfolder of
    // out. The error_code forms keep it from throwing when entries vanish during the walk.
    options.interruptWhen = [&out]
    {
        std::error_code error;
        for (fs::recursive_directory_iterator entry (out, error), end; !error && entry != end; entry.increment (error))
            if (entry->path().parent_path() != out && entry->is_regular_file (error) &&
                entry->file_size (error) > 1000000)
                return true;
        return false;
    };
    const auto killed = runProgram (koluCommand ({ "normalise", "-o", out.string(), input.string() }), options);
    // runProgram reports a death by signal as 128 plus the signal number.
    ASSERT_EQ (killed.exitStatus, 128 + SIGKILL);
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator (out))
        leftovers.push_back (entry.path());
    // All that the killed run left is a single entry, its private folder.
    ASSERT_EQ (leftovers.size(), 1u) << "the killed run's private folder";
    ASSERT_TRUE (fs::is_directory (leftovers[0]));

    // Beside it: the folder of a run still at work (its lock held), and one of kolu's name that kolu cannot judge.
    const auto working = out / "KoluLoudnessNormaliser-wrk123";
    fs::create_directory (working);
    const auto lockFd = ::open ((working / ".kolu-run.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // An exclusive lock on the folder's .kolu-run.lock stands for a live run. LOCK_NB makes the
    // call fail at once instead of blocking the test if the lock is taken.
    ASSERT_EQ (::flock (lockFd, LOCK_EX | LOCK_NB), 0);
    // A folder with kolu's prefix but no lock file, which the next run can judge neither live nor
    // dead.
    const auto unknown = out / "KoluLoudnessNormaliser-unk123";
    fs::create_directory (unknown);

    // The lock is held for the whole of this run and released only after it ends.
    const auto next = runProgram (koluCommand ({ "normalise", "--json", "-o", out.string(), input.string() }));
    ::close (lockFd);
    ASSERT_EQ (next.exitStatus, 0) << next.err;

    // The killed run's folder is removed, because its process is gone and so is any lock it held.
    EXPECT_FALSE (fs::exists (leftovers[0])) << "the killed run's folder is removed";
    EXPECT_TRUE (fs::exists (working)) << "a working run's folder is left alone";
    EXPECT_TRUE (fs::exists (unknown));
    // The unknown folder is kept and named in a warning, while the locked folder is not mentioned
    // at all.
    EXPECT_NE (next.err.find ("kolu: warning: " + unknown.string() + " looks left behind"), std::string::npos)
        << next.err;
    EXPECT_EQ (next.err.find (working.string()), std::string::npos) << next.err;
    // The new run still writes its own output beside the folders it left alone.
    EXPECT_TRUE (fs::is_regular_file (out / "long.wav"));
}
} // namespace kolu_scripting_test
