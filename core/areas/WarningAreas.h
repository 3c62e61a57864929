#pragma once

#include "areas/MarkedAreaList.h"

#include <limits>

namespace kolu
{

/** The spans where a measure was above maxValue (isAbove true) or below minValue (isAbove false). The owner sets
    the bounds and updateIntervalSamples before the first update, or later while holding mutex. */
class WarningAreas : public MarkedAreaList
{
public:
    WarningAreas() = default;

    /** One measurement, classified against the bounds; a value that is not a number changes nothing.
        [writer thread, holding mutex] */
    void UpdateWarnings (float value, unsigned long long position);

    float maxValue = std::numeric_limits<float>::infinity();  // no upper warning unless set
    float minValue = -std::numeric_limits<float>::infinity(); // no lower warning unless set
};

} // namespace kolu
