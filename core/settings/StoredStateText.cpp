/*
 * Checks the texts a host hands back before the framework's own converters see them. decodeBlock
 * checks the "<count>.<characters>" form and bounds the count, then lets the framework decode it;
 * a failed check goes to BoundedStreamReader::require. readFlag and readNumber check the syntax
 * themselves and return nothing for damaged text. readFlagAttribute falls back to a default
 * whenever readFlag gives nothing.
 */
#include "settings/StoredStateText.h"

#include "history/BoundedStreamReader.h"

#include <cmath>
#include <limits>

namespace kolu
{

namespace
{
// The framework's own 64 characters, in the order of their values (not RFC 4648 Base64).
const juce::String blockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
// Ten digits stay far below the 64-bit range that getLargeIntValue reads into.
constexpr int maxCountDigits = 10;
// Eighteen nines are still below the largest 64-bit value, so getLargeIntValue cannot overflow.
constexpr int maxFlagDigits = 18;
} // namespace

std::optional<juce::MemoryBlock> StoredStateText::decodeBlock (const juce::String& text, std::size_t maxBytes)
{
    if (text.isEmpty())
        return std::nullopt;

    // Without a dot the index is -1, and the dot > 0 check rejects that as well as a leading dot.
    const auto dot = text.indexOfChar ('.');
    const auto digits = text.substring (0, dot);
    const auto characters = text.substring (dot + 1);
    BoundedStreamReader::require (dot > 0 && dot <= maxCountDigits && digits.containsOnly ("0123456789"));
    BoundedStreamReader::require (characters.containsOnly (blockAlphabet));

    // The framework's decoder allocates the count it is given before it looks at the characters.
    const auto byteCount = static_cast<std::uint64_t> (digits.getLargeIntValue());
    // Each character carries six bits, so four characters hold 24 bits, or 3 bytes: "3.ABCD"
    // passes and "4.ABCD" fails.
    const auto capacity = static_cast<std::uint64_t> (characters.length()) * 6 / 8;
    BoundedStreamReader::require (byteCount <= capacity && byteCount <= maxBytes);

    juce::MemoryBlock block;
    // The whole text goes in, count included, because the framework parses the count itself.
    BoundedStreamReader::require (block.fromBase64Encoding (text));
    return block;
}

std::optional<bool> StoredStateText::readFlag (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes"))
        return true;
    if (trimmed.equalsIgnoreCase ("false") || trimmed.equalsIgnoreCase ("no"))
        return false;

    // The sign is dropped only for the digit check, so "-5" reads true and "-0" false.
    const auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    if (digits.isEmpty() || digits.length() > maxFlagDigits || !digits.containsOnly ("0123456789"))
        return std::nullopt;
    // Any run of zeros, such as "00", reads false.
    return digits.getLargeIntValue() != 0;
}

bool StoredStateText::readFlagAttribute (const juce::XmlElement& element, const char* name, bool fallback)
{
    if (!element.hasAttribute (name))
        return fallback;
    return readFlag (element.getStringAttribute (name)).value_or (fallback);
}

std::optional<double> StoredStateText::readNumber (const juce::String& text)
{
    // Checked here and converted by the framework, which reads numbers alike in every locale.
    const auto trimmed = text.trim();
    auto rest = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    if (rest.equalsIgnoreCase ("inf") || rest.equalsIgnoreCase ("infinity"))
        return trimmed.startsWithChar ('-') ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity();

    const auto mantissaEnd = rest.indexOfAnyOf ("eE");
    const auto mantissa = mantissaEnd < 0 ? rest : rest.substring (0, mantissaEnd);
    // Removing the dots leaves only digits, with at most one dot allowed: "1.5e3" passes, while
    // "1.2.3" and "." read as nothing.
    const auto digitsOnly = mantissa.removeCharacters (".");
    if (digitsOnly.isEmpty() || !digitsOnly.containsOnly ("0123456789") || mantissa.length() - digitsOnly.length() > 1)
        return std::nullopt;
    if (mantissaEnd >= 0)
    {
        auto exponent = rest.substring (mantissaEnd + 1);
        if (exponent.startsWithChar ('-') || exponent.startsWithChar ('+'))
            exponent = exponent.substring (1);
        // After its optional sign the exponent needs 1 to 6 digits, so "1e" and "1e+" read as
        // nothing.
        if (exponent.isEmpty() || exponent.length() > 6 || !exponent.containsOnly ("0123456789"))
            return std::nullopt;
    }
    // The sign is still part of the trimmed text here, so the framework applies it.
    const double value = trimmed.getDoubleValue();
    if (std::isnan (value))
        return std::nullopt;
    return value;
}

} // namespace kolu
