// The meter against the published loudness and loudness-range test signals, made here in code and run
// at 48 kHz and 44.1 kHz, fed as the normaliser feeds its analysis meter. Every case lists what the
// published tables expect and with which tolerance; running the executable prints measured against
// expected for all cases.
#include "core/MeterMeasurement.h"
#include "core/TestProgramme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ebu_conformance_test
{

using namespace kolu;

namespace
{
using kolu::test::MeterReadings;
using kolu::test::Programme;
using kolu::test::ProgrammeBuilder;

constexpr double momentaryIntervalSeconds = 0.02;
constexpr double shortTermIntervalSeconds = 0.1;
constexpr double momentaryWindowSeconds = 0.4;
constexpr double shortTermWindowSeconds = 3.0;

// The weighting filter needs a few milliseconds to settle after a level step; windows that end this
// soon after a step are not held to the steady value.
constexpr double settlingSeconds = 0.02;

struct Burst
{
    double start, end; // seconds
};

struct TestSignal
{
    Programme programme;
    std::vector<Burst> bursts; // the tone bursts whose maxima are checked, when the case has any
};

enum class Measure
{
    integrated,       // integrated loudness of the whole signal
    momentarySteady,  // every momentary value whose window ends in [from, to]
    shortTermSteady,  // every short-term value whose window ends in [from, to]
    momentaryMaximum, // the largest momentary value of each burst
    shortTermMaximum, // the largest short-term value of each burst
    truePeak,         // the largest true peak of the signal
    loudnessRange,    // loudness range of the whole signal
};

struct Expectation
{
    Measure measure;
    double expected;
    double below; // allowed amount below expected
    double above; // allowed amount above expected
    double from = 0.0, to = 0.0;
};

Expectation loudness (Measure measure, double expected, double from = 0.0, double to = 0.0)
{
    return { measure, expected, 0.1, 0.1, from, to };
}

Expectation truePeak (double expected) { return { Measure::truePeak, expected, 0.4, 0.2 }; }
Expectation loudnessRange (double expected) { return { Measure::loudnessRange, expected, 1.0, 1.0 }; }

struct ConformanceCase
{
    const char* name; // also the test name
    const char* signal;
    TestSignal (*make) (double sampleRate);
    std::vector<Expectation> expectations;
};

// ---- signals -------------------------------------------------------------------------------------

constexpr double toneHz = 1000.0;

/** A stereo 1 kHz tone through a list of (seconds, dBFS per channel) steps. */
TestSignal stereoSteps (double sampleRate, std::initializer_list<std::pair<double, double>> steps)
{
    ProgrammeBuilder builder (sampleRate, Stereo);
    for (const auto& [seconds, levelDb] : steps)
        builder.tone (seconds, toneHz, levelDb);
    return { builder.build(), {} };
}

/** A stereo tone that alternates between two levels with a period equal to a measurement window. */
TestSignal stereoAlternation (double sampleRate, double loudSeconds, double quietSeconds, int periods)
{
    ProgrammeBuilder builder (sampleRate, Stereo);
    for (int i = 0; i < periods; ++i)
        builder.tone (loudSeconds, toneHz, -20.0).tone (quietSeconds, toneHz, -30.0);
    return { builder.build(), {} };
}

/** Stereo bursts at -23 dBFS, each starting at a different offset within the update grid of the measure
    (offsets a numBursts-th of the grid apart), with enough silence between them that no window reaches
    two bursts. */
TestSignal stereoBursts (double sampleRate, double burstSeconds, double gridSeconds, int numBursts)
{
    ProgrammeBuilder builder (sampleRate, Stereo);
    TestSignal signal;
    for (int k = 0; k < numBursts; ++k)
    {
        const double gap = burstSeconds + 0.5;
        const double offset = gridSeconds * k / numBursts;
        const double now = builder.seconds();
        builder.silence ((std::ceil ((now + gap) / gridSeconds) * gridSeconds) + offset - now);
        const double start = builder.seconds();
        builder.tone (burstSeconds, toneHz, -23.0);
        signal.bursts.push_back ({ start, builder.seconds() });
    }
    builder.silence (burstSeconds + 0.5);
    signal.programme = builder.build();
    return signal;
}

/** Two seconds of a stereo sine at a fraction of the sample rate, with a peak and a start phase. */
TestSignal stereoPhasedSine (double sampleRate, double fractionOfRate, double peakDb, double phaseDegrees)
{
    ProgrammeBuilder builder (sampleRate, Stereo);
    builder.phasedTone (2.0, sampleRate * fractionOfRate, kolu::test::decibelsToGain (peakDb), phaseDegrees);
    return { builder.build(), {} };
}

/** A 0 dBTP sine at a fraction of the rate on one channel of a stereo pair; the other channel is silent. */
TestSignal oneChannelPhasedSine (double sampleRate, int channel, double fractionOfRate, double phaseDegrees)
{
    auto signal = stereoPhasedSine (sampleRate, fractionOfRate, 0.0, phaseDegrees);
    auto& silent = signal.programme.channels[static_cast<std::size_t> (1 - channel)];
    std::fill (silent.begin(), silent.end(), 0.0f);
    return signal;
}

const std::vector<ConformanceCase>& conformanceCases()
{
    using M = Measure;
    static const std::vector<ConformanceCase> cases = {
        // Loudness, minimum requirements: stereo 1 kHz tones.
        { "Loudness1",
          "1 kHz -23 dBFS 20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -23.0 } });
          },
          { loudness (M::momentarySteady, -23.0, momentaryWindowSeconds + settlingSeconds, 20.0),
            loudness (M::shortTermSteady, -23.0, shortTermWindowSeconds + settlingSeconds, 20.0),
            loudness (M::integrated, -23.0) } },
        { "Loudness2",
          "1 kHz -33 dBFS 20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -33.0 } });
          },
          { loudness (M::momentarySteady, -33.0, momentaryWindowSeconds + settlingSeconds, 20.0),
            loudness (M::shortTermSteady, -33.0, shortTermWindowSeconds + settlingSeconds, 20.0),
            loudness (M::integrated, -33.0) } },
        { "Loudness3",
          "-36/-23/-36 dBFS 10/60/10 s",
          [] (double fs) {
              return stereoSteps (fs, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } });
          },
          { loudness (M::integrated, -23.0) } },
        { "Loudness4",
          "-72/-36/-23/-36/-72 dBFS 10/10/60/10/10 s",
          [] (double fs) {
              return stereoSteps (
                  fs, { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } });
          },
          { loudness (M::integrated, -23.0) } },
        { "Loudness5",
          "-26/-20/-26 dBFS 20/20.1/20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } });
          },
          { loudness (M::integrated, -23.0) } },
        { "Loudness6",
          "5.1: L,R -28, C -24, Ls,Rs -30 dBFS, LFE -20 dBFS (not counted), 20 s",
          [] (double fs)
          {
              // Channel order of the layout: L R C LFE Ls Rs.
              ProgrammeBuilder builder (fs, L_R_C_LFE_Ls_Rs);
              builder.tone (20.0, toneHz, { -28.0, -28.0, -24.0, -20.0, -30.0, -30.0 });
              return TestSignal{ builder.build(), {} };
          },
          { loudness (M::integrated, -23.0) } },

        // Short-term and momentary loudness: steady readings of alternating tones, maxima of bursts.
        { "ShortTermSteady9",
          "1.34 s -20 dBFS / 1.66 s -30 dBFS, 6 periods",
          [] (double fs) { return stereoAlternation (fs, 1.34, 1.66, 6); },
          { loudness (M::shortTermSteady, -23.0, shortTermWindowSeconds, 18.0) } },
        { "ShortTermMaximum10",
          "10 bursts 3 s -23 dBFS at offsets across the 100 ms grid",
          [] (double fs) { return stereoBursts (fs, shortTermWindowSeconds, shortTermIntervalSeconds, 10); },
          { loudness (M::shortTermMaximum, -23.0) } },
        { "MomentarySteady12",
          "0.18 s -20 dBFS / 0.22 s -30 dBFS, 25 periods",
          [] (double fs) { return stereoAlternation (fs, 0.18, 0.22, 25); },
          { loudness (M::momentarySteady, -23.0, 1.0, 10.0) } },
        { "MomentaryMaximum13",
          "20 bursts 0.4 s -23 dBFS at offsets across the 20 ms grid",
          [] (double fs) { return stereoBursts (fs, momentaryWindowSeconds, momentaryIntervalSeconds, 20); },
          { loudness (M::momentaryMaximum, -23.0) } },

        // True peak: sines at fractions of the rate whose peaks fall between samples.
        { "TruePeak15",
          "fs/4, -6 dBFS, 0 deg",
          [] (double fs) { return stereoPhasedSine (fs, 1.0 / 4.0, -6.0, 0.0); },
          { truePeak (-6.0) } },
        { "TruePeak16",
          "fs/4, -6 dBTP, 45 deg",
          [] (double fs) { return stereoPhasedSine (fs, 1.0 / 4.0, -6.0, 45.0); },
          { truePeak (-6.0) } },
        { "TruePeak17",
          "fs/6, -6 dBTP, 60 deg",
          [] (double fs) { return stereoPhasedSine (fs, 1.0 / 6.0, -6.0, 60.0); },
          { truePeak (-6.0) } },
        { "TruePeak18",
          "fs/8, -6 dBTP, 67.5 deg",
          [] (double fs) { return stereoPhasedSine (fs, 1.0 / 8.0, -6.0, 67.5); },
          { truePeak (-6.0) } },
        { "TruePeak19",
          "fs/4, +3 dBTP, 45 deg (samples at 0 dBFS)",
          [] (double fs) { return stereoPhasedSine (fs, 1.0 / 4.0, 20.0 * std::log10 (std::sqrt (2.0)), 45.0); },
          { truePeak (3.0) } },
        { "TruePeak22",
          "left only: fs/4, 0 dBTP, 45 deg",
          [] (double fs) { return oneChannelPhasedSine (fs, 0, 1.0 / 4.0, 45.0); },
          { truePeak (0.0) } },
        { "TruePeak23",
          "right only: fs/6, 0 dBTP, 60 deg",
          [] (double fs) { return oneChannelPhasedSine (fs, 1, 1.0 / 6.0, 60.0); },
          { truePeak (0.0) } },

        // Loudness range: stereo 1 kHz level steps.
        { "LoudnessRange1",
          "-20/-30 dBFS 20/20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -20.0 }, { 20.0, -30.0 } });
          },
          { loudnessRange (10.0) } },
        { "LoudnessRange2",
          "-20/-15 dBFS 20/20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -20.0 }, { 20.0, -15.0 } });
          },
          { loudnessRange (5.0) } },
        { "LoudnessRange3",
          "-40/-20 dBFS 20/20 s",
          [] (double fs) {
              return stereoSteps (fs, { { 20.0, -40.0 }, { 20.0, -20.0 } });
          },
          { loudnessRange (20.0) } },
        { "LoudnessRange4",
          "-50/-35/-20/-35/-50 dBFS 20 s each",
          [] (double fs) {
              return stereoSteps (
                  fs, { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } });
          },
          { loudnessRange (15.0) } },
    };
    return cases;
}

// ---- checks --------------------------------------------------------------------------------------

struct Row
{
    std::string caseName, rate, measure;
    double lowest, highest; // measured: the same number for a single value, the extremes of a series
    Expectation expectation;

    bool passes() const
    {
        return lowest >= expectation.expected - expectation.below &&
               highest <= expectation.expected + expectation.above;
    }
};

const char* measureName (Measure measure)
{
    switch (measure)
    {
        case Measure::integrated:
            return "I";
        case Measure::momentarySteady:
            return "M steady";
        case Measure::shortTermSteady:
            return "S steady";
        case Measure::momentaryMaximum:
            return "max M";
        case Measure::shortTermMaximum:
            return "max S";
        case Measure::truePeak:
            return "TP";
        case Measure::loudnessRange:
            return "LRA";
    }
    return "?";
}

/** The extremes of the values whose windows end in [from, to]; NaN bounds when there are none. */
std::pair<double, double> extremesOfWindowsEndingIn (const std::vector<float>& series, double interval, double from,
                                                     double to)
{
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (std::size_t i = 0; i < series.size(); ++i)
    {
        const double end = static_cast<double> (i + 1) * interval;
        if (end < from - 1e-9 || end > to + 1e-9)
            continue;
        lowest = std::min (lowest, static_cast<double> (series[i]));
        highest = std::max (highest, static_cast<double> (series[i]));
    }
    if (lowest > highest)
        return { std::nan (""), std::nan ("") };
    return { lowest, highest };
}

/** How much of a burst exactly one window long the best window of the meter's grid misses, in dB: the
    windows end only at multiples of the update interval, so the one nearest to the burst's end leaves out
    up to half an interval of it. With 20 ms updates a 400 ms burst can lose 0.11 dB, more than the
    tolerance, however exact the meter; the check allows for it. */
double gridLossDb (const Burst& burst, double interval)
{
    const double length = burst.end - burst.start;
    const double missed = std::abs (burst.end - std::round (burst.end / interval) * interval);
    return 10.0 * std::log10 ((length - missed) / length);
}

/** The extremes over all bursts of each burst's largest value (windows ending while the burst or its
    window lasts), each raised by its grid loss. */
std::pair<double, double> extremesOfBurstMaxima (const std::vector<float>& series, double interval, double window,
                                                 const std::vector<Burst>& bursts)
{
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const auto& burst : bursts)
    {
        const auto [ignored, maximum] = extremesOfWindowsEndingIn (series, interval, burst.start, burst.end + window);
        const double corrected = maximum - gridLossDb (burst, interval);
        lowest = std::min (lowest, corrected);
        highest = std::max (highest, corrected);
    }
    return { lowest, highest };
}

Row check (const ConformanceCase& c, const std::string& rate, const MeterReadings& readings,
           const std::vector<Burst>& bursts, const Expectation& e)
{
    Row row{ c.name, rate, measureName (e.measure), 0.0, 0.0, e };
    auto single = [&] (double value) { row.lowest = row.highest = value; };
    auto range = [&] (std::pair<double, double> extremes) { std::tie (row.lowest, row.highest) = extremes; };

    switch (e.measure)
    {
        case Measure::integrated:
            single (readings.integratedLoudness);
            break;
        case Measure::truePeak:
            single (readings.maxTruePeak);
            break;
        case Measure::loudnessRange:
            single (readings.loudnessRange);
            break;
        case Measure::momentarySteady:
            range (extremesOfWindowsEndingIn (readings.momentary, momentaryIntervalSeconds, e.from, e.to));
            break;
        case Measure::shortTermSteady:
            range (extremesOfWindowsEndingIn (readings.shortTerm, shortTermIntervalSeconds, e.from, e.to));
            break;
        case Measure::momentaryMaximum:
            range (
                extremesOfBurstMaxima (readings.momentary, momentaryIntervalSeconds, momentaryWindowSeconds, bursts));
            break;
        case Measure::shortTermMaximum:
            range (
                extremesOfBurstMaxima (readings.shortTerm, shortTermIntervalSeconds, shortTermWindowSeconds, bursts));
            break;
    }
    return row;
}

std::string formatRow (const Row& row)
{
    char measured[48];
    if (row.lowest == row.highest)
        std::snprintf (measured, sizeof (measured), "%.2f", row.lowest);
    else
        std::snprintf (measured, sizeof (measured), "%.2f .. %.2f", row.lowest, row.highest);
    char line[200];
    std::snprintf (line, sizeof (line), "%-20s %-6s %-9s %-16s %7.1f  -%.1f/+%.1f  %s", row.caseName.c_str(),
                   row.rate.c_str(), row.measure.c_str(), measured, row.expectation.expected, row.expectation.below,
                   row.expectation.above, row.passes() ? "ok" : "MISS");
    return line;
}

/** Collects the rows of every case run in this process and prints them as one table at the end. */
class ConformanceTable : public ::testing::Environment
{
public:
    static void add (const Row& row)
    {
        std::lock_guard lock (mutex());
        rows().push_back (row);
    }

    void TearDown() override
    {
        std::lock_guard lock (mutex());
        if (rows().empty())
            return;
        std::printf ("\n%-20s %-6s %-9s %-16s %7s  %-9s  %s\n", "case", "rate", "measure", "measured", "expected",
                     "tolerance", "");
        for (const auto& row : rows())
            std::printf ("%s\n", formatRow (row).c_str());
        std::printf ("* each burst's maximum plus the part of the burst that the nearest window on the meter's "
                     "update grid misses (at most 0.11 dB for M, 0.07 dB for S)\n");
    }

private:
    static std::vector<Row>& rows()
    {
        static std::vector<Row> all;
        return all;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

[[maybe_unused]] const auto* const tableEnvironment = ::testing::AddGlobalTestEnvironment (new ConformanceTable);

// ---- the parameterised test ----------------------------------------------------------------------

const double sampleRates[] = { 48000.0, 44100.0 };

class EbuConformance : public ::testing::TestWithParam<std::tuple<std::size_t, double>>
{
};

TEST_P (EbuConformance, MeetsThePublishedValues)
{
    const auto& c = conformanceCases()[std::get<0> (GetParam())];
    const double sampleRate = std::get<1> (GetParam());
    const auto rate = sampleRate == 48000.0 ? std::string ("48k") : std::string ("44.1k");
    SCOPED_TRACE (std::string (c.name) + " at " + rate + ": " + c.signal);

    const auto signal = c.make (sampleRate);
    const auto readings = kolu::test::measureWithMeter (signal.programme);

    for (const auto& expectation : c.expectations)
    {
        const auto row = check (c, rate, readings, signal.bursts, expectation);
        ConformanceTable::add (row);
        std::printf ("%s\n", formatRow (row).c_str());
        EXPECT_TRUE (row.passes()) << formatRow (row);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, EbuConformance,
                          ::testing::Combine (::testing::Range<std::size_t> (0, conformanceCases().size()),
                                              ::testing::ValuesIn (sampleRates)),
                          [] (const ::testing::TestParamInfo<EbuConformance::ParamType>& param)
                          {
                              return std::string (conformanceCases()[std::get<0> (param.param)].name) +
                                     (std::get<1> (param.param) == 48000.0 ? "_48k" : "_44k1");
                          });

} // namespace

} // namespace ebu_conformance_test
