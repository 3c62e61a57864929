#pragma once

#include <limits>

namespace kolu
{

namespace readings
{
/** The reading of silence, in every loudness, level and true-peak measure. In a namespace of its own so
    that code which imports kolu keeps its own constants of the same name. */
inline constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
} // namespace readings

/** One measurement on its way from the measuring code to the history that stores it. Copied by value
    through the result queues. */
struct HistoryValue
{
    unsigned long long position = 0; // sample position at the input rate of the end of the measured interval
    float value = 0.0f;              // the measured value in the measure's own unit

    // False for a loudness value formed over a window that was not yet full of measured audio (the start of a
    // stream, or just after a jump): it is shown and kept in the history, but it must not count towards
    // integrated loudness or loudness range.
    bool isCompleteWindow = true;
};

} // namespace kolu
