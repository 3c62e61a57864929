#pragma once

#include "history/HistoryVector.h"
#include "meter/LoudnessMeter.h"
#include "session/FileReplacement.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kolu
{

/** One line of the exported measurement history: one second of programme, labelled by its start. A second
    without momentary or short-term values keeps the empty form: maximum minus infinity, minimum plus infinity. */
struct CsvRow
{
    std::uint64_t timestampMs = 0;
    float maxTruePeak = -std::numeric_limits<float>::infinity();
    float maxMomentary = -std::numeric_limits<float>::infinity();
    float minMomentary = std::numeric_limits<float>::infinity();
    float maxShortTerm = -std::numeric_limits<float>::infinity();
    float minShortTerm = std::numeric_limits<float>::infinity();

    bool operator== (const CsvRow&) const = default;
};

/** The rows of an export: one for every second s in which the true-peak history holds a value, in time order;
    a gap in the true-peak history leaves out its seconds. A value belongs to the second [s, s + 1000) that holds
    its time, (index + indexOffset) × updateRateMs, and is counted there once; the last, partial second gets its
    row too. Momentary and short-term values of seconds without a row are not exported. Empty slots (the
    history's default value) and values that are not numbers count as no value. The histories may grow while
    they are read. [any thread but the histories' writer] */
std::vector<CsvRow> buildCsvRows (const HistoryVector& truePeak, const HistoryVector& momentary,
                                  const HistoryVector& shortTerm);

/** The file's text: the header and one line per row, fields separated by ", ", every line ending in "\r\n". The
    loudness range and integrated loudness repeat on every line. Numbers are written as a standard stream writes
    a double by default (at most six significant digits, "inf" and "-inf"), in the C locale whatever locale the
    host set. [any thread] */
std::string csvText (const std::vector<CsvRow>& rows, float loudnessRange, float integratedLoudness);

/** Exports the meter's history over the target, through one temporary sibling renamed over it once written and
    read back: a failure leaves the target as it was. std::runtime_error "No data available to export" without a
    meter (nothing is written), "Could not write to <name>" and the reason when the file cannot be written.
    The meter's workers may run meanwhile. [message thread] */
void exportCsv (const LoudnessMeter* meter, const juce::File& target, const ReplacementStreamOpener& openStream = {});

} // namespace kolu
