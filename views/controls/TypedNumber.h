#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kolu
{

/** Reads a number typed into a box: leading blanks skipped, then the longest decimal prefix
    ([sign] digits [. digits] [exponent]), whatever follows it ignored. No number, and anything that is
    not finite ("nan", "inf", 1e999), gives nothing, so that it can never reach a stored value.
    Independent of the C locale. [any thread] */
std::optional<double> parseTypedNumber (const juce::String& text);

} // namespace kolu
