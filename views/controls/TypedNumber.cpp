/*
 * Parses typed numbers by scanning the longest plain decimal prefix by hand and passing only that
 * span, without its sign, to std::from_chars. Any failure, leftover character or non-finite result
 * gives an empty optional.
 */
#include "controls/TypedNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kolu
{

namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }
} // namespace

std::optional<double> parseTypedNumber (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    // Only ASCII blanks are skipped; a number after other whitespace is not found.
    size_t start = 0;
    while (start < utf8.size() && (utf8[start] == ' ' || utf8[start] == '\t' || utf8[start] == '\n' ||
                                   utf8[start] == '\r' || utf8[start] == '\f' || utf8[start] == '\v'))
        ++start;

    // The prefix is found by hand so that only plain decimal notation counts: from_chars alone would take
    // "inf" and "nan" as numbers.
    size_t end = start;
    bool negative = false;
    if (end < utf8.size() && (utf8[end] == '-' || utf8[end] == '+'))
        negative = utf8[end++] == '-';
    const size_t digitsStart = end;

    size_t digits = 0;
    while (end < utf8.size() && isDigit (utf8[end]))
        ++end, ++digits;
    if (end < utf8.size() && utf8[end] == '.')
    {
        ++end;
        while (end < utf8.size() && isDigit (utf8[end]))
            ++end, ++digits;
    }
    if (digits == 0)
        return std::nullopt;

    // An exponent is taken only when a digit follows it, so "2e" and "2e+" read as 2, while "
    // -1.5e2kg" reads as -150.
    if (end < utf8.size() && (utf8[end] == 'e' || utf8[end] == 'E'))
    {
        size_t exponent = end + 1;
        if (exponent < utf8.size() && (utf8[exponent] == '-' || utf8[exponent] == '+'))
            ++exponent;
        if (exponent < utf8.size() && isDigit (utf8[exponent]))
        {
            end = exponent;
            while (end < utf8.size() && isDigit (utf8[end]))
                ++end;
        }
    }

    double value = 0.0;
    const auto [stop, error] = std::from_chars (utf8.data() + digitsStart, utf8.data() + end, value);
    // A magnitude too large, such as 1e999, makes from_chars report an error and is rejected.
    if (error != std::errc() || stop != utf8.data() + end || !std::isfinite (value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace kolu
