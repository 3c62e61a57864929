/*
 * Checks the loudness CSV export. buildCsvRows groups the true-peak, momentary and short-term
 * histories into one row per second, and csvText writes those rows with the loudness range and
 * integrated loudness appended to every line. exportCsv either replaces a file or leaves the old
 * one untouched and says why. Histories fills meter-shaped histories from a function of time, so
 * every expected number can be traced back to the millisecond it was written at. Text is compared
 * byte for byte, CRLF line ends included.
 */
#include "editor/CsvExport.h"

#include "../session/FileTestSupport.h"
#include "../session/SessionTestSupport.h"
#include "history/SectorisedHistoryVector.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <locale>

namespace csv_export_test
{
using namespace kolu;
using namespace kolu::test;

namespace
{
constexpr auto inf = std::numeric_limits<float>::infinity();

/** Histories shaped as the meter's: true peak and momentary every 20 ms, short-term every 100 ms, index i
    standing for the interval that ends at (i + 1) × rate. */
struct Histories
{
    SectorisedHistoryVector truePeak{ 500, 50, 20, 48000.0f };
    SectorisedHistoryVector momentary{ 500, 50, 20, 48000.0f };
    SectorisedHistoryVector shortTerm{ 100, 10, 100, 48000.0f };

    /** Writes value (time) at every interval whose end lies in [fromMs, toMs]. */
    static void fill (HistoryVector& history, int fromMs, int toMs, const std::function<float (int)>& value)
    {
        // The index is time / rate − 1. At 20 ms the time 20 lands at index 0 and the time 2500 at
        // index 124; at 100 ms the time 100 lands at index 0.
        for (int time = fromMs; time <= toMs; time += history.updateRateMs)
            history.writeValue (static_cast<unsigned long long> (time / history.updateRateMs - 1), value (time));
    }

    std::vector<CsvRow> rows() const { return buildCsvRows (truePeak, momentary, shortTerm); }
};

/** 2.5 s of programme: each value tells its time, so a value counted in the wrong second shows. */
void fillTwoAndAHalfSeconds (Histories& h)
{
    Histories::fill (h.truePeak, 20, 2500, [] (int t) { return -10.0f - static_cast<float> (t) / 1000.0f; });
    Histories::fill (h.momentary, 20, 2500, [] (int t) { return -30.0f + static_cast<float> (t) / 100.0f; });
    Histories::fill (h.shortTerm, 100, 2500, [] (int t) { return -20.0f - static_cast<float> (t) / 1000.0f; });
}

// Worked from the fills for the first second: the largest true peak is -10 − 0.020 = -10.02 at 20
// ms. Momentary runs from -29.8 at 20 ms up to -20.2 at 980 ms, and short-term runs from -20.1 at
// 100 ms down to -20.9 at 900 ms.
const std::string twoAndAHalfSecondsText =
    "TimeStamp, MaxTruePeak, MaxMomentary, MinMomentary, MaxShortTerm, MinShortTerm, LoudnessRange, "
    "IntegratedLoudness\r\n"
    // [0, 1000): true peaks at 20 .. 980, momentary at 20 .. 980, short-term at 100 .. 900
    "0, -10.02, -20.2, -29.8, -20.1, -20.9, 4.5, -22.9571\r\n"
    // [1000, 2000): the values at 1000 .. 1980 and 1000 .. 1900; the value at 1000 opens this second
    "1000, -11, -10.2, -20, -21, -21.9, 4.5, -22.9571\r\n"
    // [2000, 2500]: the last, partial second
    "2000, -12, -5, -10, -22, -22.5, 4.5, -22.9571\r\n";

/** Numbers with a decimal comma and digit groups, as a German locale writes them. */
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale
{
public:
    // std::locale::global returns the locale it replaces, and keeping it lets the destructor put
    // it back even when an assertion ends the test early, so the comma locale never reaches other
    // tests.
    explicit GlobalLocale (const std::locale& locale) : previous (std::locale::global (locale)) {}
    ~GlobalLocale() { std::locale::global (previous); }

private:
    std::locale previous;
};
} // namespace

TEST (CsvExport, TwoAndAHalfSecondsGiveARowPerSecondWithEachValueOnce)
{
    Histories h;
    fillTwoAndAHalfSeconds (h);
    // The integrated value -22.957099 is written with six significant digits, as -22.9571.
    EXPECT_EQ (csvText (h.rows(), 4.5f, -22.957099f), twoAndAHalfSecondsText);
}

TEST (CsvExport, NumbersAreWrittenTheSameWhateverTheGlobalLocale)
{
    Histories h;
    fillTwoAndAHalfSeconds (h);
    const GlobalLocale comma (std::locale (std::locale::classic(), new CommaDecimals));
    {
        // A stream created after the switch takes the new global locale, so this proves the locale
        // really writes commas before the export is judged.
        std::ostringstream probe;
        probe << 1234.5;
        ASSERT_EQ (probe.str(), "1.234,5") << "the global locale writes decimal commas";
    }
    EXPECT_EQ (csvText (h.rows(), 4.5f, -22.957099f), twoAndAHalfSecondsText);

    std::vector<CsvRow> large{ { 3600000, 1234.5f, 1.5e-05f, -inf, inf, 0.0f } };
    // Cutting off the length of an export with no rows leaves only this row's line. The values
    // check that large numbers get no digit groups, small ones get an exponent, and infinities are
    // written as inf and -inf.
    EXPECT_EQ (csvText (large, 12345.0f, -1.0e6f).substr (csvText ({}, 0, 0).size()),
               "3600000, 1234.5, 1.5e-05, -inf, inf, 0, 12345, -1e+06\r\n");
}

TEST (CsvExport, RowsFollowTheTruePeakHistory)
{
    struct Case
    {
        const char* label;
        std::function<void (Histories&)> fill;
        std::vector<CsvRow> expected;
    };
    const auto constant = [] (float v) { return [v] (int) { return v; }; };
    const Case cases[] = {
        { "no stored values: no rows", [] (Histories&) {}, {} },
        { "a gap from 1 s to 3 s: its seconds have no rows and their loudness is not counted elsewhere",
          [&] (Histories& h)
          {
              Histories::fill (h.truePeak, 20, 980, constant (-6.0f));
              Histories::fill (h.truePeak, 3000, 3480, constant (-3.0f));
              // Momentary holds -20 before 1 s and -5 after it. The next fill overwrites 1000 ..
              // 2980 with 10, which must appear in no row because the true-peak history has no
              // values in those seconds.
              Histories::fill (h.momentary, 20, 3480, [] (int t) { return t < 1000 ? -20.0f : -5.0f; });
              Histories::fill (h.momentary, 1000, 2980, constant (10.0f));
          },
          { { 0, -6.0f, -20.0f, -20.0f, -inf, inf }, { 3000, -3.0f, -5.0f, -5.0f, -inf, inf } } },
        { "true peaks in a second without loudness: the empty form, never 0",
          [&] (Histories& h)
          {
              // True peaks fill two seconds but momentary only the second one, so the first row
              // keeps momentary at -inf and inf, the pair for no data.
              Histories::fill (h.truePeak, 20, 1980, constant (-1.0f));
              Histories::fill (h.momentary, 1000, 1980, constant (-14.0f));
          },
          { { 0, -1.0f, -inf, inf, -inf, inf }, { 1000, -1.0f, -14.0f, -14.0f, -inf, inf } } },
        { "silence is a value: minus infinity counts as data",
          [&] (Histories& h)
          {
              Histories::fill (h.truePeak, 20, 980, constant (-inf));
              Histories::fill (h.momentary, 20, 980, constant (-inf));
          },
          { { 0, -inf, -inf, -inf, -inf, inf } } },
        { "one value at the very end of a second and one that opens the next",
          [&] (Histories& h)
          {
              // 980 ms is the last interval of second 0 and 1000 ms the first of second 1, so each
              // value must land in its own row; the short-term values at 900 and 1000 ms work the
              // same way.
              Histories::fill (h.truePeak, 980, 980, constant (-2.0f));
              Histories::fill (h.truePeak, 1000, 1000, constant (-4.0f));
              Histories::fill (h.shortTerm, 900, 900, constant (-18.0f));
              Histories::fill (h.shortTerm, 1000, 1000, constant (-19.0f));
          },
          { { 0, -2.0f, -inf, inf, -18.0f, -18.0f }, { 1000, -4.0f, -inf, inf, -19.0f, -19.0f } } },
        { "values that are not numbers are no values",
          [&] (Histories& h)
          {
              // The NaN at 20 ms is skipped and the -7 at 40 ms gives the maximum. The only
              // momentary value is NaN, so that column stays empty.
              Histories::fill (h.truePeak, 20, 40,
                               [] (int t) { return t == 20 ? std::numeric_limits<float>::quiet_NaN() : -7.0f; });
              Histories::fill (h.momentary, 20, 20, constant (std::numeric_limits<float>::quiet_NaN()));
          },
          { { 0, -7.0f, -inf, inf, -inf, inf } } },
        { "a history that ends across block boundaries: every block is read",
          [&] (Histories& h) { Histories::fill (h.truePeak, 20, 25000, constant (-9.0f)); },
          []
          {
              std::vector<CsvRow> rows;
              // This gives 26 rows, from 0 to 25000 in steps of 1000; the last row holds just the
              // value written at 25000 ms.
              for (std::uint64_t s = 0; s <= 25000; s += 1000)
                  rows.push_back ({ s, -9.0f, -inf, inf, -inf, inf });
              return rows;
          }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Histories h;
        c.fill (h);
        EXPECT_EQ (h.rows(), c.expected);
    }
}

TEST (CsvExport, AnExportWritesTheFileOrLeavesTheOldOneAndSaysWhy)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("loudness.csv");
    // The old content is longer than the export. A write that kept the old length would leave
    // trailing x's, and a failed write must leave all 4000 of them.
    const auto longerOld = std::string (4000, 'x');
    target.replaceWithData (longerOld.data(), longerOld.size());

    SingleThreadedLoudnessMeter meter (LimiterConfiguration(), 48000.0f, 512, ChannelConfiguration (Stereo),
                                       sessionTestPreset(), sessionTestWarnings(), 300);
    // Only true peaks are written and momentary and short-term stay empty, so the expected last
    // line ends in -inf, inf and an integrated loudness of -inf.
    Histories::fill (meter.truePeakHistory, 20, 2500, [] (int t) { return -10.0f - static_cast<float> (t) / 1000.0f; });
    meter.loudnessRange.store (4.5f);
    const auto expected = csvText (buildCsvRows (meter.truePeakHistory, meter.momentaryHistory, meter.shortTermHistory),
                                   4.5f, meter.integratedLoudness.load());

    struct Case
    {
        const char* label;
        ReplacementStreamOpener opener;
        std::string error;
    };
    const Case failures[] = {
        { "the disk fills after 100 bytes",
          [] (const juce::File& f) { return std::make_unique<FaultyFileStream> (f, 100, StreamFault::refuses); },
          "Could not write to loudness.csv: not every byte was written" },
        { "bytes lost after 100",
          [] (const juce::File& f) { return std::make_unique<FaultyFileStream> (f, 100, StreamFault::dropsBytes); },
          "Could not write to loudness.csv: the file holds 100 of " + std::to_string (expected.size()) + " bytes" },
        { "a folder that cannot be written", [] (const juce::File&) { return nullptr; },
          "Could not write to loudness.csv: the file cannot be created in its folder" },
    };
    for (const auto& c : failures)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (errorOf ([&] { exportCsv (&meter, target, c.opener); }), c.error);
        // After each failure the old file is intact and the folder holds nothing else, so no
        // partly written file is left beside it.
        EXPECT_EQ (target.loadFileAsString().toStdString(), longerOld);
        EXPECT_EQ (scratch.names(), juce::StringArray ("loudness.csv"));
    }

    // Without a meter nothing is written.
    EXPECT_EQ (errorOf ([&] { exportCsv (nullptr, target); }), "No data available to export");
    EXPECT_EQ (target.loadFileAsString().toStdString(), longerOld);

    exportCsv (&meter, target);
    EXPECT_EQ (target.loadFileAsString().toStdString(), expected) << "only this export's lines";
    const std::string lastLine = "\r\n2000, -12, -inf, inf, -inf, inf, 4.5, -inf\r\n";
    EXPECT_EQ (expected.substr (expected.size() - lastLine.size()), lastLine);

    // A target inside a folder that does not exist fails with the same message as an opener that
    // returns no stream.
    const auto nowhere = scratch.folder.getChildFile ("missing").getChildFile ("loudness.csv");
    EXPECT_EQ (errorOf ([&] { exportCsv (&meter, nowhere); }),
               "Could not write to loudness.csv: the file cannot be created in its folder");
}
} // namespace csv_export_test
