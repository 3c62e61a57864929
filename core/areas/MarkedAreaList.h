#pragma once

#include "areas/MarkedArea.h"

#include <list>
#include <mutex>

namespace kolu
{

/** The span bookkeeping shared by MarkedAreas and WarningAreas: a sorted list of spans fed one classified
    measurement at a time, with a cursor so that steadily advancing positions cost constant time.

    Nothing here locks: the writer holds mutex around every update, readers hold it while they read or copy
    areas (after the message-manager lock when they hold that too). */
class MarkedAreaList
{
public:
    std::mutex mutex;
    std::list<MarkedArea> areas;                               // sorted by start
    std::list<MarkedArea>::iterator currentArea = areas.end(); // the span last created or changed, or end
    int updateIntervalSamples = 0;                             // samples between two updates of the measure

    /** Replaces every span, as a session reader does, and puts the cursor at the end. Spans from outside may be
        damaged: inverted ones are dropped, the rest sorted, and where spans overlap the later one keeps only
        what lies after the earlier one. [writer thread, holding mutex] */
    void replaceAreas (std::list<MarkedArea> newAreas);

protected:
    MarkedAreaList() = default;
    ~MarkedAreaList() = default;
    MarkedAreaList (const MarkedAreaList&) = delete;
    MarkedAreaList& operator= (const MarkedAreaList&) = delete;

    /** One measurement at a position: above and/or below a bound, or inside when neither. [writer, holding mutex] */
    void updateAreas (bool isAboveBound, bool isBelowBound, unsigned long long position);

private:
    using Iterator = std::list<MarkedArea>::iterator;

    unsigned long long interval() const noexcept;
    bool reaches (const MarkedArea& area, unsigned long long position) const noexcept;
    Iterator findGoverningArea (unsigned long long position);
    void updateGap (Iterator before, bool isAboveBound, bool isBelowBound, unsigned long long position);
    void extendArea (Iterator area, unsigned long long position);
    void closeArea (Iterator area, unsigned long long position);
    void switchKind (Iterator area, unsigned long long position);
    Iterator cutAt (Iterator area, unsigned long long position);
    bool moveStartPast (Iterator& area, unsigned long long position, unsigned long long distance);
};

} // namespace kolu
