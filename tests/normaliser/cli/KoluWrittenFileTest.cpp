// What `kolu normalise` reports is the file it wrote: for 16-bit, 24-bit and float files, at true-peak limits under,
// at and over full scale, on the plain-gain path and the limited one, the report equals a fresh analysis of the
// written file and an integer file holds no clipped run. A limit over full scale for an integer file is refused
// before anything is made.
#include "KoluProgram.h"
#include "normaliser/engine/EngineHarness.h"
#include "normaliser/engine/ProgrammeSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace kolu_written_file_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
// A fresh analysis reads the samples the output meter measured; only its true peak is taken another way on the
// limited path (from the limiter's oversampled signal), within libebur128's bar.
constexpr double loudnessLu = 0.05;
constexpr double truePeakDb = 0.1;

std::string path (const juce::File& file) { return file.getFullPathName().toStdString(); }

/** The longest run of consecutive samples at the integer format's full scale, in any channel: what clipping leaves
    in a file (sox's flat factor). */
int longestRunAtFullScale (const juce::File& file, int bits)
{
    const auto content = readAudioFile (file);
    const auto top = static_cast<float> ((std::ldexp (1.0, bits - 1) - 1.0) / std::ldexp (1.0, bits - 1));
    int longest = 0;
    for (const auto& channel : content.channels)
    {
        int run = 0;
        for (const auto sample : channel)
        {
            run = sample >= top || sample <= -1.0f ? run + 1 : 0;
            longest = std::max (longest, run);
        }
    }
    return longest;
}
} // namespace

TEST (KoluWrittenFile, TheReportIsAFreshMeasurementOfTheWrittenFileOrTheLimitIsRefused)
{
    struct Path
    {
        const char* label;
        ProgrammeSpec spec;
        float target;
    };
    // Plain gain brings a loud noise bed down; the limited path raises a quiet bed whose transients reach -0.5 dBTP.
    const Path paths[] = {
        { "plain", { 48000.0, 8.0, 2, -6.0, -100.0, 2.0 }, -23.0f },
        { "limited", { 48000.0, 8.0, 2, -20.0, -0.5, 2.0 }, -12.0f },
    };
    const int bitDepths[] = { 16, 24, 32 };
    const float limits[] = { -1.0f, 0.0f, 3.0f };

    for (const auto& p : paths)
        for (const auto bits : bitDepths)
            for (const auto limit : limits)
            {
                const auto label = std::string (p.label) + ", " + std::to_string (bits) + " bits, limit " +
                                   juce::String (limit, 1).toStdString() + " dBTP";
                SCOPED_TRACE (label);
                TestFolder folder;
                const auto input = folder / "programme.wav";
                writeAudioFile (input, FileFormat::wav, p.spec.sampleRate, bits, makeProgramme (p.spec));
                const auto output = folder / "out";
                const auto run = runProgram (
                    koluCommand ({ "normalise", path (input), "-o", path (output), "-j", "1", "--json", "--preset",
                                   "EBU R-128 v.3", "--target", juce::String (p.target, 1).toStdString(), "--true-peak",
                                   juce::String (limit, 1).toStdString() }));

                if (bits != 32 && limit > 0.0f)
                {
                    EXPECT_EQ (run.exitStatus, 2) << run.err;
                    EXPECT_NE (run.err.find ("above full scale"), std::string::npos) << run.err;
                    EXPECT_NE (run.err.find ("programme.wav"), std::string::npos) << run.err;
                    EXPECT_TRUE (run.out.empty()) << run.out;
                    EXPECT_FALSE (output.exists());
                    continue;
                }

                ASSERT_EQ (run.exitStatus, 0) << run.err;
                const auto lines = linesOf (run.out);
                ASSERT_EQ (lines.size(), 1u) << run.out;
                const auto report = nlohmann::json::parse (lines[0]);
                ASSERT_TRUE (report.at ("error").is_null()) << report;
                EXPECT_EQ (report.at ("passes").get<int>() > 0, std::string (p.label) == "limited") << report;
                const auto written = juce::File (juce::String (report.at ("output").get<std::string>()));

                EngineHarness reader (folder.get());
                reader.usePreset ("EBU R-128 v.3");
                reader.load (written);
                ASSERT_EQ (reader.analyse(), LoudnessMeterWorker::ANALYSED);
                const auto& fresh = *reader.analysisMeter;
                EXPECT_NEAR (report.at ("integrated_loudness").get<double>(), fresh.integratedLoudness.load(),
                             loudnessLu);
                EXPECT_NEAR (report.at ("max_true_peak").get<double>(), fresh.truePeakHistory.GetMaxValue(),
                             truePeakDb);
                EXPECT_NEAR (fresh.integratedLoudness.load(), p.target, 0.1 + 1.0e-4);
                EXPECT_LE (fresh.truePeakHistory.GetMaxValue(), limit + truePeakDb);
                if (bits != 32)
                {
                    EXPECT_LE (longestRunAtFullScale (written, bits), 1);
                }
            }
}
} // namespace kolu_written_file_test
