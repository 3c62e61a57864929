#pragma once

#include "LoudnessReadings.h"

#include <optional>
#include <string>

namespace kolu::cli
{

/** How results are printed: a table for people, JSON Lines or CSV for scripts. File names, which are bytes, are
    written to CSV as they are (quoted per RFC 4180 where needed), to the table in readable form (readableName), and
    to JSON as text plus, where they are not UTF-8, their bytes in base64 in a "..._bytes" field. */
enum class ResultFormat
{
    table,
    json,
    csv,
};

/** A number in the C locale, whatever the user's, with the given decimals; empty for no value. */
std::string formatNumber (std::optional<float> value, int decimals);

/** One file's outcome: its readings, or the error that stopped it. */
struct MeasureOutcome
{
    std::string file; // as given on the command line
    std::string preset;
    std::optional<LoudnessReadings> readings;
    std::string error;
};

struct NormaliseOutcome
{
    std::string file;
    std::string output; // the written file; empty when none was written
    std::string preset;
    std::optional<float> gainDb;
    int passes = 0;                          // of the gain search; 0 when plain gain met the limit
    std::optional<LoudnessReadings> written; // the output's readings as the engine measured them
    std::string error;
};

/** The lines of a report in one format. The table's first column is `nameWidth` characters wide; the header is
    empty for JSON Lines, which has none. */
class ResultPrinter
{
public:
    ResultPrinter (ResultFormat format, int nameWidth);

    std::string measureHeader() const;
    std::string measureLine (const MeasureOutcome& outcome) const;
    std::string normaliseHeader() const;
    std::string normaliseLine (const NormaliseOutcome& outcome) const;

private:
    ResultFormat format;
    int nameWidth;
};

/** A field for CSV: quoted, with its quotes doubled, where it holds a separator, a quote or a line end. */
std::string csvField (const std::string& text);

} // namespace kolu::cli
