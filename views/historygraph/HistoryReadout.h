#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kolu::HistoryReadout
{

/** The arithmetic and texts of the history graph's read-out box. [any thread] */

/** The time under the pointer at x on a graph width pixels wide whose right edge shows viewEndMs; negative
    left of the history's start. */
double pointerTimeMs (unsigned long long viewEndMs, int width, double x, double msPerPixel) noexcept;

/** The history index that holds the value at timeMs, for a history of updateRateMs at sampleRate. Nothing for
    a negative or non-finite time, or when a value spans less than one sample (a rate of 0). */
std::optional<unsigned long long> indexAtTime (double timeMs, double sampleRate, int updateRateMs) noexcept;

/** The sample position looked up in the span lists for the value at timeMs: the end of its 20 ms block. */
unsigned long long spanLookupPosition (double timeMs, double sampleRate) noexcept;

/** x of the current-position line, or nothing when it lies outside (0, width). */
std::optional<double> positionLineX (unsigned long long viewEndMs, unsigned long long positionMs, int width,
                                     double msPerPixel) noexcept;

/** "Not Available" for the history's empty value, else the value with one decimal and the unit ("-1.3dbTP"). */
juce::String levelText (float value, float emptyValue, const juce::String& unit);

/** A loudness row: with no offset the value and the full-scale unit ("-23.0LUFS"); with an offset the value
    relative to it, signed when above ("+3.0LU"). */
juce::String loudnessText (float value, float emptyValue, float labelOffset, const juce::String& fullScaleUnit,
                           const juce::String& relativeUnit);

} // namespace kolu::HistoryReadout
