// kolu against the program's own engine run: the same readings, the same normalised samples, the same report
// whatever the number of jobs, and the same JSON lines through GNU parallel.
#include "KoluProgram.h"
#include "normaliser/engine/EngineHarness.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace kolu_against_engine_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// The three compressed tracks used below are read from this installed folder, not generated.
const juce::File drasculaMusic ("/usr/share/scummvm/drascula/audio");

struct TestFile
{
    const char* name;
    ProgrammeSpec spec;
};

// Signals the tests measure and normalise: plain gain, the gain search with limiting, multichannel, and the
// files with no value to show.
const TestFile testFiles[] = {
    { "quiet-noise.wav", { 48000.0, 8.0, 2, -30.0, -100.0, 2.0 } },
    { "transients.wav", { 44100.0, 10.0, 2, -18.0, -0.5, 2.0 } },
    { "surround.wav", { 48000.0, 6.0, 6, -20.0, -3.0, 1.5 } },
    { "two-seconds.wav", { 48000.0, 2.0, 1, -20.0, -100.0, 2.0 } },
};

// The full path name as a std::string, the form the command-line arguments and the JSON "file"
// field are compared in.
std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

/** The value of a reading in a JSON line: NaN for null. */
double jsonValue (const nlohmann::json& line, const char* key)
{
    // A null reading becomes NaN, so EXPECT_NEAR fails on it rather than throwing.
    return line.at (key).is_null() ? std::nan ("") : line.at (key).get<double>();
}

void expectReading (const nlohmann::json& line, const char* key, float engineValue, const std::string& label)
{
    // A NaN or infinite engine value must appear as null in the JSON. Only finite values are
    // compared within 0.005 plus 1e-9.
    if (!std::isfinite (engineValue))
        EXPECT_TRUE (line.at (key).is_null()) << label << " " << key;
    else
        EXPECT_NEAR (jsonValue (line, key), engineValue, 0.005 + 1e-9) << label << " " << key;
}

// Each file is written as 24-bit WAV at its spec's sample rate, in the order of testFiles, so
// index i of the result is testFiles[i].
std::vector<juce::File> writeTestFiles (const TestFolder& folder)
{
    std::vector<juce::File> files;
    for (const auto& testFile : testFiles)
    {
        const auto file = folder / testFile.name;
        writeAudioFile (file, FileFormat::wav, testFile.spec.sampleRate, 24, makeProgramme (testFile.spec));
        files.push_back (file);
    }
    return files;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}
} // namespace

TEST (KoluAgainstEngine, TheReadingsAreTheProgramsAnalysis)
{
    TestFolder folder;
    auto files = writeTestFiles (folder);
    // The order is the four generated files, then track1.ogg, then the silence, giving six files
    // and six expected lines.
    files.push_back (drasculaMusic.getChildFile ("track1.ogg"));
    const auto silence = folder / "silence.wav";
    // One channel of 48000 × 4 zeros at 48 kHz is four seconds of 16-bit silence.
    writeAudioFile (silence, FileFormat::wav, 48000.0, 16, { std::vector<float> (48000 * 4, 0.0f) });
    files.push_back (silence);

    std::vector<std::string> arguments{ "measure", "--json", "--preset", "EBU R-128 v.3" };
    for (const auto& file : files)
        arguments.push_back (path (file));
    // All files go through one run. Indexing lines by i below relies on the lines coming out in
    // the order of the arguments.
    const auto run = runProgram (koluCommand (arguments));
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    const auto lines = linesOf (run.out);
    ASSERT_EQ (lines.size(), files.size()) << run.out;

    EngineHarness engine (folder.get());
    engine.usePreset ("EBU R-128 v.3");
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const auto label = files[i].getFileName().toStdString();
        // The same EngineHarness is reused for every file, loading and analysing each in turn
        // under the one preset.
        engine.load (files[i]);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED) << label;
        auto& meter = *engine.analysisMeter;
        const auto line = nlohmann::json::parse (lines[i]);

        EXPECT_EQ (line.at ("file"), path (files[i]));
        EXPECT_EQ (line.at ("preset"), "EBU R-128 v.3");
        EXPECT_TRUE (line.at ("error").is_null()) << label;
        expectReading (line, "integrated_loudness", meter.integratedLoudness, label);
        expectReading (line, "loudness_range", meter.loudnessRange, label);
        expectReading (line, "max_momentary", meter.momentaryHistory.GetMaxValue(), label);
        expectReading (line, "max_short_term", meter.shortTermHistory.GetMaxValue(), label);
        expectReading (line, "max_true_peak", meter.truePeakHistory.GetMaxValue(), label);
        EXPECT_EQ (line.at ("loudness_unit"), "LUFS");
        EXPECT_EQ (line.at ("range_unit"), "LU");
        EXPECT_EQ (line.at ("true_peak_unit"), "dBTP");

        // The verdict of the analysis view: the integrated state, and no true-peak or short-term error.
        const bool complies = meter.integratedLoudnessState == 1 && meter.truePeakErrors.areas.empty() &&
                              meter.shortTermErrors.areas.empty();
        EXPECT_EQ (line.at ("complies"), complies) << label;
        // A line has problems listed exactly when it does not comply.
        EXPECT_EQ (line.at ("problems").empty(), complies) << label;
    }

    // No value is ever made up: silence has no loudness, two seconds no range.
    EXPECT_TRUE (nlohmann::json::parse (lines.back()).at ("integrated_loudness").is_null());
    // Index 3 is two-seconds.wav, the fourth generated file.
    EXPECT_TRUE (nlohmann::json::parse (lines[3]).at ("loudness_range").is_null());
}

TEST (KoluAgainstEngine, TheNormalisedFilesAreTheProgramsExportsSampleForSample)
{
    struct Case
    {
        const char* file;
        const char* preset;
        const char* extension; // of the output
        bool searchesTheGain;
    };
    const Case cases[] = {
        { "quiet-noise.wav", "EBU R-128 v.3", ".wav", false },
        { "transients.wav", "AES Streaming Recommendation", ".wav", true },
        { "transients.aif", "AES Streaming Recommendation", ".aif", true },
        { "surround.wav", "AES Streaming Recommendation", ".wav", false },
    };

    TestFolder folder;
    writeTestFiles (folder);
    // The AIFF is 16-bit and made from testFiles[1].spec, so it carries the same signal as
    // transients.wav.
    writeAudioFile (folder / "transients.aif", FileFormat::aiff, 44100.0, 16, makeProgramme (testFiles[1].spec));

    for (const auto& c : cases)
    {
        const auto input = folder / c.file;
        // Each case has its own output folder, for example "out-quiet-noise.wav", so the count of
        // files below covers only that run.
        const auto outputFolder = folder / ("out-" + input.getFileName());
        const auto run = runProgram (
            koluCommand ({ "normalise", path (input), "--preset", c.preset, "-o", path (outputFolder), "-j", "1" }));
        ASSERT_EQ (run.exitStatus, 0) << c.file << ": " << run.out << run.err;
        // The output keeps the input's base name with the case's extension, so an .aif input is
        // expected as .aif.
        const auto written = outputFolder.getChildFile (input.getFileNameWithoutExtension() + c.extension);
        ASSERT_TRUE (written.existsAsFile()) << c.file;

        // The program: the same engine, driven by its message loop, and its file in the program's own folder.
        EngineHarness engine (folder.get());
        engine.usePreset (c.preset);
        engine.load (input);
        ASSERT_EQ (engine.analyse(), LoudnessMeterWorker::ANALYSED);
        // The engine's standard output during normalising is captured. GetCapturedStdout ends the
        // capture and its text is dropped.
        testing::internal::CaptureStdout();
        ASSERT_EQ (engine.normalise(), LoudnessMeterWorker::NORMALISED);
        testing::internal::GetCapturedStdout();
        // passCount above zero marks a gain search, and it must happen exactly for the cases
        // flagged true.
        EXPECT_EQ (engine.worker->passCount > 0, c.searchesTheGain) << c.file;

        // The files must match byte for byte, headers included, not only in their samples.
        EXPECT_EQ (contentOf (written), contentOf (engine.worker->outputFile)) << c.file << " with " << c.preset;
        const auto ours = readAudioFile (written);
        const auto programs = readAudioFile (engine.worker->outputFile);
        EXPECT_EQ (ours.channels, programs.channels) << c.file;

        // Nothing is left beside the output.
        EXPECT_EQ (outputFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.file;
    }
}

TEST (KoluAgainstEngine, FourJobsGiveWhatOneJobGives)
{
    TestFolder folder;
    auto files = writeTestFiles (folder);
    // Six inputs in all: the four generated files and two compressed tracks.
    for (const char* track : { "track2.ogg", "track3.ogg" })
        files.push_back (drasculaMusic.getChildFile (track));

    std::vector<std::string> inputs;
    for (const auto& file : files)
        inputs.push_back (path (file));
    const auto run = [&] (const char* jobs, const juce::File& output)
    {
        auto arguments = std::vector<std::string>{ "normalise", "--json", "--target", "-16", "--true-peak",
                                                   "-1",        "-j",     jobs,       "-o",  path (output) };
        arguments.insert (arguments.end(), inputs.begin(), inputs.end());
        return runProgram (koluCommand (arguments));
    };

    const auto one = run ("1", folder / "one");
    const auto four = run ("4", folder / "four");
    ASSERT_EQ (one.exitStatus, 0) << one.err;
    ASSERT_EQ (four.exitStatus, 0) << four.err;
    // Only the output folder differs between the two reports. For example,
    // ".../one/quiet-noise.wav" becomes "...OUTquiet-noise.wav" in both.
    auto reportOf = [] (const std::string& out, const char* folderName)
    { return juce::String (out).replace (folderName, "OUT").toStdString(); };
    EXPECT_EQ (reportOf (one.out, "/one/"), reportOf (four.out, "/four/"));
    for (const auto& file : files)
    {
        // Every output is expected as .wav, whatever the input's format.
        const auto name = file.getFileNameWithoutExtension() + ".wav";
        EXPECT_EQ (contentOf ((folder / "one").getChildFile (name)), contentOf ((folder / "four").getChildFile (name)))
            << name;
    }

    // Every output is on target and under the limit by the independent meter (whose own channel order does not
    // fit the surround file).
    for (const auto& line : linesOf (one.out))
    {
        const auto result = nlohmann::json::parse (line);
        const auto output = juce::File (juce::String (result.at ("output").get<std::string>()));
        // Surround outputs are left out of the reference check.
        if (output.getFileName().startsWith ("surround"))
            continue;
        const auto reference = measureWithReference (output);
        // The integrated loudness must be within 0.1 of -16, and the true peak at most -0.8.
        EXPECT_NEAR (reference.integratedLoudness, -16.0, 0.1) << line;
        EXPECT_LE (reference.truePeakDb, -1.0 + 0.2) << line;
    }
}

TEST (KoluAgainstEngine, GnuParallelGivesTheSameLinesAsTheBuiltInJobs)
{
    TestFolder folder;
    const auto files = writeTestFiles (folder);
    std::vector<std::string> inputs;
    for (const auto& file : files)
        inputs.push_back (path (file));

    // Two built-in jobs are compared with two parallel processes.
    auto builtIn = koluCommand ({ "measure", "--json", "-j", "2" });
    builtIn.insert (builtIn.end(), inputs.begin(), inputs.end());
    // One kolu per file, two at a time, the lines kept in the order of the files (-k), as a batch spread over
    // machines with --sshlogin would be merged.
    std::vector<std::string> spread{ "parallel", "--will-cite", "-k",
                                     "-j",       "2",           std::string (KOLU_PROGRAM) + " measure --json {}",
                                     ":::" };
    // After ":::", each input replaces {} in one kolu command.
    spread.insert (spread.end(), inputs.begin(), inputs.end());

    const auto ours = runProgram (builtIn);
    const auto theirs = runProgram (spread);
    ASSERT_EQ (ours.exitStatus, 0) << ours.err;
    ASSERT_EQ (theirs.exitStatus, 0) << theirs.err;
    EXPECT_EQ (linesOf (ours.out).size(), files.size());
    // The whole output must be equal text, so the built-in jobs must print their lines in file
    // order, as -k does.
    EXPECT_EQ (ours.out, theirs.out);
}
} // namespace kolu_against_engine_test
