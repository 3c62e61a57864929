// Analysis and normalisation of a 10-minute stereo file by the normaliser's engine, wall time, beside the same
// work done by ffmpeg's two-pass loudnorm filter on the same file in the same run (skipped without ffmpeg).
// "realTimeFactor" is how many times faster than the file's duration the whole job ran.
#include "normaliser/engine/AudioFileHelpers.h"
#include "normaliser/engine/EngineHarness.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <unistd.h>

using namespace kolu;

using namespace kolu::test;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double durationSeconds = 600.0;

struct Target
{
    const char* preset;
    int loudness;
    int truePeak;
};

// EBU R 128 needs plain gain only; -16 LUFS raises the transients over -1 dBTP, so the gain search and the
// limiter run over the whole file.
const Target targets[] = { { "EBU R-128 v.3", -23, -1 }, { "Apple Sound Check / Pandora", -16, -1 } };

juce::File workFolder;
juce::File programmeFile;

void writeProgramme()
{
    programmeFile = workFolder.getChildFile ("ten minutes.wav");
    writeAudioFile (programmeFile, FileFormat::wav, sampleRate, 16,
                    makeProgramme ({ sampleRate, durationSeconds, 2, -16.0, -0.5, 2.0 }));
}

void reportRealTime (benchmark::State& state)
{
    state.counters["realTimeFactor"] =
        benchmark::Counter (durationSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_NormaliserAnalyseAndNormalise (benchmark::State& state)
{
    const auto& target = targets[state.range (0)];
    state.SetLabel (target.preset);
    int searchPasses = 0;
    float outputLoudness = 0.0f;
    ReferenceMeasurement reference;
    for (auto _ : state)
    {
        EngineHarness engine (workFolder);
        engine.usePreset (target.preset);
        engine.load (programmeFile);
        if (engine.analyse() != LoudnessMeterWorker::ANALYSED)
            state.SkipWithError ("the analysis failed");
        {
            // The search prints one line per pass; keep the benchmark's table readable.
            std::cout.setstate (std::ios::failbit);
            const auto status = engine.normalise();
            std::cout.clear();
            if (status != LoudnessMeterWorker::NORMALISED)
                state.SkipWithError (status.toRawUTF8());
        }
        searchPasses = engine.worker->passCount;
        outputLoudness = engine.outputMeter->integratedLoudness;
        // The result checked independently: libebur128 on the file the engine wrote. The check is not part of
        // the job, and ffmpeg's result is checked outside its timing too.
        state.PauseTiming();
        reference = measureWithReference (engine.worker->outputFile);
        state.ResumeTiming();
    }
    state.counters["searchPasses"] = searchPasses;
    state.counters["outputLUFS"] = outputLoudness;
    state.counters["ebur128LUFS"] = reference.integratedLoudness;
    state.counters["ebur128dBTP"] = reference.truePeakDb;
    reportRealTime (state);
}
BENCHMARK (BM_NormaliserAnalyseAndNormalise)
    ->DenseRange (0, 1)
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();

/** Runs a program with arguments (no shell) and returns what it wrote to standard output and error. */
juce::String run (const juce::StringArray& arguments, bool& succeeded)
{
    juce::ChildProcess process;
    succeeded = false;
    if (!process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto output = process.readAllProcessOutput();
    succeeded = process.waitForProcessToFinish (600000) && process.getExitCode() == 0;
    return output;
}

bool ffmpegAvailable()
{
    bool succeeded = false;
    run ({ "ffmpeg", "-hide_banner", "-version" }, succeeded);
    return succeeded;
}

void BM_FfmpegTwoPassLoudnorm (benchmark::State& state)
{
    const auto& target = targets[state.range (0)];
    state.SetLabel (target.preset);
    if (!ffmpegAvailable())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }
    const auto filter =
        "loudnorm=I=" + juce::String (target.loudness) + ":TP=" + juce::String (target.truePeak) + ":LRA=20";
    const auto output = workFolder.getChildFile ("ffmpeg output.wav");
    for (auto _ : state)
    {
        bool succeeded = false;
        const auto measured = run ({ "ffmpeg", "-hide_banner", "-nostats", "-i", programmeFile.getFullPathName(), "-af",
                                     filter + ":print_format=json", "-f", "null", "-" },
                                   succeeded);
        const auto json = juce::JSON::parse (measured.fromLastOccurrenceOf ("\n{", true, false).trimStart());
        if (!succeeded || !json.isObject())
        {
            state.SkipWithError ("ffmpeg's measuring pass failed");
            return;
        }
        const auto secondPass =
            filter + ":measured_I=" + json["input_i"].toString() + ":measured_TP=" + json["input_tp"].toString() +
            ":measured_LRA=" + json["input_lra"].toString() + ":measured_thresh=" + json["input_thresh"].toString() +
            ":offset=" + json["target_offset"].toString() + ":linear=true";
        run ({ "ffmpeg", "-hide_banner", "-nostats", "-y", "-i", programmeFile.getFullPathName(), "-af", secondPass,
               "-ar", "44100", "-c:a", "pcm_s16le", output.getFullPathName() },
             succeeded);
        if (!succeeded)
        {
            state.SkipWithError ("ffmpeg's normalising pass failed");
            return;
        }
    }
    const auto reference = measureWithReference (output);
    state.counters["ebur128LUFS"] = reference.integratedLoudness;
    state.counters["ebur128dBTP"] = reference.truePeakDb;
    reportRealTime (state);
}
BENCHMARK (BM_FfmpegTwoPassLoudnorm)->DenseRange (0, 1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    // Settings and files live in a folder of this run; the user's own settings are never touched.
    auto pattern = (std::filesystem::temp_directory_path() / "kolu-bench-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return 1;
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        workFolder = juce::File (juce::String (pattern));
        writeProgramme();
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    juce::File (juce::String (pattern)).deleteRecursively();
    return result;
}
