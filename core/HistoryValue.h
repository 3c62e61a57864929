#pragma once

/** One measurement on its way from the measuring code to the history that stores it. Copied by value
    through the result queues. */
struct HistoryValue
{
    unsigned long long position = 0; // sample position at the input rate of the end of the measured interval
    float value = 0.0f;              // the measured value in the measure's own unit
};
