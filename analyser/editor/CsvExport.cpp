/*
 * Turns three measurement histories into per-second CSV rows and writes them to a file.
 * forEachValue walks a history block by block and hands out each stored value with its time.
 * buildCsvRows makes one row per second from the true-peak values, then fillColumns adds the
 * momentary and short-term values to those rows in a single forward pass, which works only because
 * every stream arrives in time order. csvText formats the rows in the C locale, and exportCsv
 * writes the text through replaceFileContent, reads it back, and turns any FileReplacementError
 * into a std::runtime_error.
 */
#include "editor/CsvExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace kolu
{

namespace
{
// Row width: a time is rounded down to a multiple of this, so a value at 2345 ms belongs to the
// row labelled 2000.
constexpr std::uint64_t msPerRow = 1000;

bool isValue (const HistoryVector& history, float value) noexcept
{
    // The history's default value marks a slot never written; NaN is dropped separately because it
    // compares unequal to everything.
    return value != history.defaultValue && !std::isnan (value);
}

/** Calls visit (time in ms, value) for every value stored in the history, in time order. */
template <typename Visit>
void forEachValue (const HistoryVector& history, Visit&& visit)
{
    const auto blockSize = static_cast<unsigned long long> (history.blockSize);
    const auto lastIndex = history.getLastIndex();
    const auto rate = static_cast<long long> (history.updateRateMs);
    // The bound lastIndex / blockSize includes the block holding the last index: with blockSize
    // 100 and lastIndex 250, blocks 0 to 2 are visited.
    for (unsigned long long block = 0; block <= lastIndex / blockSize; ++block)
    {
        const auto* values = history.findStoredBlock (block);
        // A block that is not stored is skipped, so its whole span leaves a gap in time rather
        // than empty rows.
        if (values == nullptr)
            continue;
        const auto first = block * blockSize;
        // The last block is cut at lastIndex + 1 so slots past the last written one are not read:
        // for block 2 (first 200) with lastIndex 250, end is 251.
        const auto end = std::min (first + blockSize, lastIndex + 1);
        for (auto index = first; index < end; ++index)
        {
            // The load is relaxed and reads one slot at a time because the writer may still be
            // appending to the history.
            const auto value = values[index - first].load (std::memory_order_relaxed);
            // Computed in signed arithmetic so a negative indexOffset gives a negative time
            // instead of wrapping: index 5, offset -10 and rate 100 give -500, which the test
            // below drops.
            const auto time = (static_cast<long long> (index) + history.indexOffset) * rate;
            if (time >= 0 && isValue (history, value))
                visit (static_cast<std::uint64_t> (time), value);
        }
    }
}

template <typename Take>
void fillColumns (std::vector<CsvRow>& rows, const HistoryVector& history, Take&& take)
{
    size_t row = 0;
    forEachValue (history,
                  [&] (std::uint64_t time, float value)
                  {
                      // The row cursor only moves forward. A value at 2345 passes row 1000 (1000 +
                      // 1000 <= 2345) and stops at the first row that ends after it.
                      while (row < rows.size() && rows[row].timestampMs + msPerRow <= time)
                          ++row;
                      // If that row is a later second, for example 3000 after a true-peak gap,
                      // then 3000 <= 2345 fails and the value is dropped.
                      if (row < rows.size() && rows[row].timestampMs <= time)
                          take (rows[row], value);
                  });
}

std::string numberText (double value)
{
    std::ostringstream text;
    // The classic locale always writes '.' as the decimal mark, whatever global locale the host
    // set, so numbers never clash with the field separators.
    text.imbue (std::locale::classic());
    text << value;
    return text.str();
}
} // namespace

std::vector<CsvRow> buildCsvRows (const HistoryVector& truePeak, const HistoryVector& momentary,
                                  const HistoryVector& shortTerm)
{
    std::vector<CsvRow> rows;
    forEachValue (truePeak,
                  [&] (std::uint64_t time, float value)
                  {
                      // Integer division truncates: 2345 / 1000 * 1000 = 2000.
                      const auto second = time / msPerRow * msPerRow;
                      // True-peak values come in time order, so a new second can only appear at
                      // the back, and values of the same second merge into the last row.
                      if (rows.empty() || rows.back().timestampMs != second)
                          rows.push_back (CsvRow{ second });
                      // The row starts at minus infinity, so its first value always wins.
                      rows.back().maxTruePeak = std::max (rows.back().maxTruePeak, value);
                  });

    // Momentary and short-term values keep both extremes, starting from the empty form (-inf
    // maximum, +inf minimum). A row that gets no values keeps that form.
    fillColumns (rows, momentary,
                 [] (CsvRow& row, float value)
                 {
                     row.maxMomentary = std::max (row.maxMomentary, value);
                     row.minMomentary = std::min (row.minMomentary, value);
                 });
    fillColumns (rows, shortTerm,
                 [] (CsvRow& row, float value)
                 {
                     row.maxShortTerm = std::max (row.maxShortTerm, value);
                     row.minShortTerm = std::min (row.minShortTerm, value);
                 });
    return rows;
}

std::string csvText (const std::vector<CsvRow>& rows, float loudnessRange, float integratedLoudness)
{
    std::string text = "TimeStamp, MaxTruePeak, MaxMomentary, MinMomentary, MaxShortTerm, MinShortTerm, "
                       "LoudnessRange, IntegratedLoudness\r\n";
    // Formatted once, because both strings repeat unchanged on every line.
    const auto range = numberText (loudnessRange);
    const auto integrated = numberText (integratedLoudness);
    for (const auto& row : rows)
    {
        // The timestamp is an integer of milliseconds, written with to_string instead of through
        // the stream formatting.
        text += std::to_string (row.timestampMs);
        for (const auto value :
             { row.maxTruePeak, row.maxMomentary, row.minMomentary, row.maxShortTerm, row.minShortTerm })
            text += ", " + numberText (value);
        text += ", " + range + ", " + integrated + "\r\n";
    }
    return text;
}

void exportCsv (const LoudnessMeter* meter, const juce::File& target, const ReplacementStreamOpener& openStream)
{
    if (meter == nullptr)
        throw std::runtime_error ("No data available to export");

    const auto rows = buildCsvRows (meter->truePeakHistory, meter->momentaryHistory, meter->shortTermHistory);
    const auto text = csvText (rows, meter->loudnessRange.load(), meter->integratedLoudness.load());

    try
    {
        // There are three callbacks: one writes the text, one checks the written file, and the
        // stream opener is passed on as given.
        replaceFileContent (
            target, [&] (juce::OutputStream& out) { out.write (text.data(), text.size()); },
            [&] (const juce::File& written)
            {
                juce::MemoryBlock bytes;
                // The file is compared byte for byte with the text. Throwing inside the check
                // sends a mismatch through the same catch below as any other write failure.
                if (!written.loadFileAsData (bytes) || bytes.getSize() != text.size() ||
                    std::memcmp (bytes.getData(), text.data(), text.size()) != 0)
                    throw FileReplacementError ("the written file differs", "the written file differs");
            },
            openStream);
    }
    catch (const FileReplacementError& e)
    {
        // The caller sees the target's file name followed by the reason carried by the replacement
        // error.
        throw std::runtime_error (("Could not write to " + target.getFileName() + ": " + e.reason).toStdString());
    }
}

} // namespace kolu
