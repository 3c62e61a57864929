#pragma once

#include "areas/MarkedAreaList.h"

namespace kolu
{

/** The spans where a measure was over a limit (the error spans), fed with the caller's yes/no decision. Every
    span carries isAbove true. */
class MarkedAreas : public MarkedAreaList
{
public:
    MarkedAreas() = default;

    /** One measurement: isOver opens or extends a span at the position, false closes the span there.
        [writer thread, holding mutex] */
    void UpdateMarkedAreas (bool isOver, unsigned long long position);
};

} // namespace kolu
