/*
 * Sorts each value into above, below or inside the bounds for the span list, ignoring NaN.
 */
#include "WarningAreas.h"

#include <cmath>

void WarningAreas::UpdateWarnings (float value, unsigned long long position)
{
    if (std::isnan (value))
        return;
    updateAreas (value > maxValue, value < minValue, position);
}
