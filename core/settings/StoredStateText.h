#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace kolu
{

/** Reading the texts that the plug-ins keep in their host states: a stored state is untrusted input (a host
    may hand back a truncated, damaged or foreign block), so every value is checked before it is used. */
namespace StoredStateText
{
/** The largest binary block a state may carry as text. */
constexpr std::size_t maxBlockBytes = std::size_t{ 1 } << 30;

/** The bytes of a text in the framework's MemoryBlock text form ("<byte count>.<six bits per character>").
    Nothing for an empty text; std::runtime_error "File is not in the expected format" unless the count is 1 to
    10 decimal digits only, no more than the characters after the dot can hold and at most maxBytes, and every
    character after the dot belongs to the framework's alphabet. The count is checked before anything is
    allocated. [any thread] */
std::optional<juce::MemoryBlock> decodeBlock (const juce::String& text, std::size_t maxBytes = maxBlockBytes);

/** A stored flag: true for "true" or "yes" and for a whole number other than 0, false for "false", "no" and
    0 (any letter case, blanks around it ignored). Anything else (an empty text, a fraction, an exponent, "nan",
    "inf", a number of more than 18 digits) is damaged and reads as nothing. [any thread] */
std::optional<bool> readFlag (const juce::String& text);

/** The flag an attribute holds, or fallback when it is absent or damaged. [any thread] */
bool readFlagAttribute (const juce::XmlElement& element, const char* name, bool fallback);

/** A stored number in decimal, with an optional sign, fraction and exponent, or +/- "inf": its value (a number
    too large to hold reads as an infinity). Nothing for "nan", an empty text or one with anything but the number
    in it (blanks around it ignored). [any thread] */
std::optional<double> readNumber (const juce::String& text);
} // namespace StoredStateText

} // namespace kolu
