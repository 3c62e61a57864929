#pragma once

#include "history/SectorisedHistoryVector.h"

#include <juce_core/juce_core.h>

namespace kolu
{

/** What the window shows where a measure has no value yet. Everywhere else it reads minus infinity ("-inf"), the
    value a held reading starts from; the histories mark "nothing stored" with plus infinity instead, which must
    never reach a tile as "inf". */
namespace EmptyReading
{
/** The largest value the history holds, or minus infinity while it holds none. [message thread] */
float maximumOf (const SectorisedHistoryVector& history) noexcept;

/** The loudness range as the window prints it: one decimal, or a dash while there is no range (it is a width
    in LU, so minus infinity would read as a number it can never be). [message thread] */
juce::String rangeText (float range);
} // namespace EmptyReading

} // namespace kolu
