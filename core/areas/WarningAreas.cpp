/*
 * Classifies each value against both bounds for updateAreas and skips NaN, leaving the spans
 * unchanged.
 */
#include "areas/WarningAreas.h"

#include <cmath>

namespace kolu
{

void WarningAreas::UpdateWarnings (float value, unsigned long long position)
{
    if (std::isnan (value))
        return;
    updateAreas (value > maxValue, value < minValue, position);
}

} // namespace kolu
