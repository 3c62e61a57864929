/*
 * Renders measure and normalise outcomes as padded table rows, CSV records or one-line JSON
 * objects, with the matching header lines. ResultPrinter switches on the format it was built with.
 * The helpers above it share fixed-decimal numbers, CSV quoting and UTF-8-aware name fields. A
 * missing value is "-" in the table, an empty field in CSV and null in JSON. An outcome without
 * readings prints its error where the values would be.
 */
#include "ResultFormats.h"

#include "FileNames.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace kolu::cli
{

namespace
{
using json = nlohmann::ordered_json;

// Each value column is padded to this width and then followed by two spaces.
constexpr int tableValueWidth = 12;

// Missing values become JSON null. For example, -23.456 becomes -2345.6, rounds to -2346 and is
// divided back to -23.46.
json jsonNumber (std::optional<float> value)
{
    if (!value.has_value())
        return nullptr;
    // Two decimals, as a number: the JSON writer prints numbers the same in every locale.
    return std::round (static_cast<double> (*value) * 100.0) / 100.0;
}

// A name goes into JSON as it is where it is UTF-8. Where it is not, the text field holds it with U+FFFD for
// each foreign byte, for people, and a field of the same name with "_bytes" appended holds its exact bytes in
// base64, for scripts.
void putName (json& object, const std::string& key, const std::string& name)
{
    if (isValidUtf8 (name))
    {
        object[key] = name;
        return;
    }
    object[key] = withReplacementCharacters (name);
    object[key + "_bytes"] = base64 (name);
}

// The indent of -1 keeps the object on one line, as JSON Lines needs. The replace handler writes
// U+FFFD for invalid UTF-8 in fields such as the preset or the error, where the default handler
// would throw.
std::string dumpLine (const json& object) { return object.dump (-1, ' ', false, json::error_handler_t::replace); }

// Text is padded up to `width` but never cut, so a long name pushes the later columns right. For
// example, "abc" at width 5 becomes "abc" followed by four spaces.
std::string padded (std::string text, int width)
{
    if (static_cast<int> (text.size()) < width)
        text.append (static_cast<std::size_t> (width - static_cast<int> (text.size())), ' ');
    return text + "  ";
}

std::string withUnit (std::optional<float> value, const std::string& unit)
{
    // The table shows one decimal and a space before the unit, as in "-23.0 LUFS".
    return value.has_value() ? formatNumber (value, 1) + " " + unit : "-";
}

std::string verdictText (const LoudnessReadings& readings)
{
    if (readings.complies)
        return "complies";
    std::string text = "does not comply:";
    // Problems follow the colon and are separated by commas, as in "does not comply: a, b".
    for (std::size_t i = 0; i < readings.problems.size(); ++i)
        text += (i == 0 ? " " : ", ") + readings.problems[i];
    return text;
}

std::string joinedProblems (const LoudnessReadings& readings)
{
    std::string text;
    // The CSV problems field joins the texts with "; ". csvField still quotes it if a text holds a
    // comma.
    for (const auto& problem : readings.problems)
        text += (text.empty() ? "" : "; ") + problem;
    return text;
}

json readingsJson (const LoudnessReadings& r)
{
    return json{ { "integrated_loudness", jsonNumber (r.integratedLoudness) },
                 { "loudness_range", jsonNumber (r.loudnessRange) },
                 { "max_momentary", jsonNumber (r.maxMomentaryLoudness) },
                 { "max_short_term", jsonNumber (r.maxShortTermLoudness) },
                 { "max_true_peak", jsonNumber (r.maxTruePeak) },
                 { "loudness_unit", r.fullScaleUnit },
                 { "range_unit", r.relativeUnit },
                 { "true_peak_unit", "dBTP" },
                 { "complies", r.complies },
                 { "problems", r.problems } };
}
} // namespace

std::string formatNumber (std::optional<float> value, int decimals)
{
    if (!value.has_value())
        return {};
    std::array<char, 64> text{};
    auto rounded = static_cast<double> (*value);
    // Any value that would round to zero is set to exactly 0. With 2 decimals the limit is 0.005,
    // so -0.004 prints "0.00", not "-0.00".
    if (std::abs (rounded) < 0.5 * std::pow (10.0, -decimals))
        rounded = 0.0; // no "-0.0"
    const auto result =
        std::to_chars (text.data(), text.data() + text.size(), rounded, std::chars_format::fixed, decimals);
    return std::string (text.data(), result.ptr);
}

std::string csvField (const std::string& text)
{
    // A field without a comma, quote or line end is written bare.
    if (text.find_first_of (",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const auto c : text)
        quoted += c == '"' ? std::string ("\"\"") : std::string (1, c);
    return quoted + "\"";
}

ResultPrinter::ResultPrinter (ResultFormat formatToUse, int width) : format (formatToUse), nameWidth (width) {}

std::string ResultPrinter::measureHeader() const
{
    switch (format)
    {
        case ResultFormat::table:
            return padded ("FILE", nameWidth) + padded ("INTEGRATED", tableValueWidth) +
                   padded ("RANGE", tableValueWidth) + padded ("MAX MOMENT.", tableValueWidth) +
                   padded ("MAX SHORT-T.", tableValueWidth) + padded ("TRUE PEAK", tableValueWidth) + "PRESET";
        case ResultFormat::csv:
            return "file,preset,integrated_loudness,loudness_range,max_momentary,max_short_term,max_true_peak,"
                   "loudness_unit,range_unit,true_peak_unit,complies,problems,error";
        case ResultFormat::json:
            break;
    }
    return {};
}

std::string ResultPrinter::measureLine (const MeasureOutcome& o) const
{
    switch (format)
    {
        case ResultFormat::table:
        {
            // With no readings, the row is the name followed by the error, with no value columns.
            if (!o.readings.has_value())
                return padded (readableName (o.file), nameWidth) + "error: " + o.error;
            const auto& r = *o.readings;
            return padded (readableName (o.file), nameWidth) +
                   padded (withUnit (r.integratedLoudness, r.fullScaleUnit), tableValueWidth) +
                   padded (withUnit (r.loudnessRange, r.relativeUnit), tableValueWidth) +
                   padded (withUnit (r.maxMomentaryLoudness, r.fullScaleUnit), tableValueWidth) +
                   padded (withUnit (r.maxShortTermLoudness, r.fullScaleUnit), tableValueWidth) +
                   padded (withUnit (r.maxTruePeak, "dBTP"), tableValueWidth) + o.preset + ": " + verdictText (r);
        }
        case ResultFormat::csv:
        {
            std::string line = csvField (o.file) + "," + csvField (o.preset) + ",";
            if (o.readings.has_value())
            {
                const auto& r = *o.readings;
                line += formatNumber (r.integratedLoudness, 2) + "," + formatNumber (r.loudnessRange, 2) + "," +
                        formatNumber (r.maxMomentaryLoudness, 2) + "," + formatNumber (r.maxShortTermLoudness, 2) +
                        "," + formatNumber (r.maxTruePeak, 2) + "," + csvField (r.fullScaleUnit) + "," +
                        csvField (r.relativeUnit) + ",dBTP," + (r.complies ? "true" : "false") + "," +
                        csvField (joinedProblems (r)) + ",";
            }
            else
            {
                // Ten empty fields fill the columns from integrated_loudness to problems, so the
                // error lands in the thirteenth column, as in the header. On success the line ends
                // with an empty error field.
                line += ",,,,,,,,,," + csvField (o.error);
            }
            return line;
        }
        case ResultFormat::json:
        {
            json object;
            putName (object, "file", o.file);
            object["preset"] = o.preset;
            if (o.readings.has_value())
                object.update (readingsJson (*o.readings));
            object["error"] = o.error.empty() ? json (nullptr) : json (o.error);
            return dumpLine (object);
        }
    }
    // Reached only for a format value outside the enum's three cases.
    return {};
}

std::string ResultPrinter::normaliseHeader() const
{
    switch (format)
    {
        case ResultFormat::table:
            return padded ("FILE", nameWidth) + padded ("GAIN", tableValueWidth) +
                   padded ("INTEGRATED", tableValueWidth) + padded ("TRUE PEAK", tableValueWidth) +
                   padded ("PASSES", 6) + "OUTPUT";
        case ResultFormat::csv:
            return "file,output,preset,gain_db,passes,integrated_loudness,loudness_range,max_true_peak,"
                   "loudness_unit,true_peak_unit,complies,problems,error";
        case ResultFormat::json:
            break;
    }
    return {};
}

std::string ResultPrinter::normaliseLine (const NormaliseOutcome& o) const
{
    switch (format)
    {
        case ResultFormat::table:
        {
            if (!o.written.has_value())
                return padded (readableName (o.file), nameWidth) + "error: " + o.error;
            const auto& r = *o.written;
            return padded (readableName (o.file), nameWidth) + padded (withUnit (o.gainDb, "dB"), tableValueWidth) +
                   padded (withUnit (r.integratedLoudness, r.fullScaleUnit), tableValueWidth) +
                   padded (withUnit (r.maxTruePeak, "dBTP"), tableValueWidth) + padded (std::to_string (o.passes), 6) +
                   readableName (o.output);
        }
        case ResultFormat::csv:
        {
            std::string line = csvField (o.file) + "," + csvField (o.output) + "," + csvField (o.preset) + ",";
            if (o.written.has_value())
            {
                const auto& r = *o.written;
                line += formatNumber (o.gainDb, 2) + "," + std::to_string (o.passes) + "," +
                        formatNumber (r.integratedLoudness, 2) + "," + formatNumber (r.loudnessRange, 2) + "," +
                        formatNumber (r.maxTruePeak, 2) + "," + csvField (r.fullScaleUnit) + ",dBTP," +
                        (r.complies ? "true" : "false") + "," + csvField (joinedProblems (r)) + ",";
            }
            else
            {
                // Nine empty fields cover gain_db to problems, which keeps the error in the last
                // of the header's 13 columns.
                line += ",,,,,,,,," + csvField (o.error);
            }
            return line;
        }
        case ResultFormat::json:
        {
            json object;
            putName (object, "file", o.file);
            // With no output written, the field is null rather than an empty string.
            if (o.output.empty())
                object["output"] = nullptr;
            else
                putName (object, "output", o.output);
            object["preset"] = o.preset;
            if (o.written.has_value())
            {
                const auto& r = *o.written;
                object["gain_db"] = jsonNumber (o.gainDb);
                object["passes"] = o.passes;
                object["integrated_loudness"] = jsonNumber (r.integratedLoudness);
                object["loudness_range"] = jsonNumber (r.loudnessRange);
                object["max_true_peak"] = jsonNumber (r.maxTruePeak);
                object["loudness_unit"] = r.fullScaleUnit;
                object["true_peak_unit"] = "dBTP";
                object["complies"] = r.complies;
                object["problems"] = r.problems;
            }
            object["error"] = o.error.empty() ? json (nullptr) : json (o.error);
            return dumpLine (object);
        }
    }
    return {};
}

} // namespace kolu::cli
