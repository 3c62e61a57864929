#include "areas/MarkedAreaList.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace kolu
{

namespace
{
constexpr auto largestPosition = std::numeric_limits<unsigned long long>::max();

// Positions near the largest one must not wrap around to small ones: the reach of a span saturates.
unsigned long long saturatingAdd (unsigned long long a, unsigned long long b) noexcept
{
    return a > largestPosition - b ? largestPosition : a + b;
}
} // namespace

// A negative interval would make spans reach backwards; it counts as zero.
unsigned long long MarkedAreaList::interval() const noexcept
{
    return updateIntervalSamples > 0 ? static_cast<unsigned long long> (updateIntervalSamples) : 0;
}

bool MarkedAreaList::reaches (const MarkedArea& area, unsigned long long position) const noexcept
{
    return area.start <= position && position <= saturatingAdd (area.end, interval());
}

// The span that governs the position: the cursor span when it reaches it, else the first span that starts
// after the position or reaches it (end when there is none). The scan is skipped when its answer is plain.
MarkedAreaList::Iterator MarkedAreaList::findGoverningArea (unsigned long long position)
{
    if (currentArea != areas.end() && reaches (*currentArea, position))
        return currentArea;
    if (areas.empty())
        return areas.end();
    if (position < areas.front().start)
        return areas.begin();
    if (position > saturatingAdd (areas.back().end, interval()))
        return areas.end();
    if (currentArea != areas.end() && currentArea != areas.begin() && currentArea->start > position &&
        saturatingAdd (std::prev (currentArea)->end, interval()) < position)
        return currentArea;

    for (auto area = areas.begin(); area != areas.end(); ++area)
    {
        if (area->start > position || saturatingAdd (area->end, interval()) >= position)
        {
            currentArea = area;
            return area;
        }
    }
    currentArea = areas.end();
    return areas.end();
}

void MarkedAreaList::replaceAreas (std::list<MarkedArea> newAreas)
{
    newAreas.remove_if ([] (const MarkedArea& area) { return area.start > area.end; });
    newAreas.sort ([] (const MarkedArea& a, const MarkedArea& b) { return a.start < b.start; });

    // Sorted by start, an overlap can only be with the span before; the largest end so far covers the rest.
    auto area = newAreas.begin();
    if (area != newAreas.end())
    {
        auto coveredUpTo = area->end;
        for (++area; area != newAreas.end();)
        {
            if (area->start <= coveredUpTo)
            {
                if (area->end <= coveredUpTo || coveredUpTo == largestPosition)
                {
                    area = newAreas.erase (area);
                    continue;
                }
                area->start = coveredUpTo + 1;
            }
            coveredUpTo = area->end;
            ++area;
        }
    }

    areas.swap (newAreas);
    currentArea = areas.end();
}

void MarkedAreaList::updateAreas (bool isAboveBound, bool isBelowBound, unsigned long long position)
{
    const auto area = findGoverningArea (position);
    if (area == areas.end() || area->start > position)
        updateGap (area, isAboveBound, isBelowBound, position);
    else if (area->isAbove ? isAboveBound : isBelowBound)
        extendArea (area, position);
    else if (!isAboveBound && !isBelowBound)
        closeArea (area, position);
    else
        switchKind (area, position);
}

void MarkedAreaList::updateGap (Iterator before, bool isAboveBound, bool isBelowBound, unsigned long long position)
{
    // A value can be both above and below only when the minimum lies above the maximum; it then opens both.
    if (isAboveBound)
        before = currentArea = areas.insert (before, { position, position, true });
    if (isBelowBound)
        currentArea = areas.insert (before, { position, position, false });
}

void MarkedAreaList::extendArea (Iterator area, unsigned long long position)
{
    area->end = std::max (area->end, position);
    currentArea = area;

    // Spans that start at or before the position: one of the same kind merges (keeping the further end), one
    // of the other kind gives up what this span now covers.
    auto next = std::next (area);
    while (next != areas.end() && next->start <= position)
    {
        if (next->isAbove == area->isAbove)
        {
            area->end = std::max (area->end, next->end);
            next = areas.erase (next);
            continue;
        }
        if (moveStartPast (next, position, 1))
            break;
    }
}

// Ends the span one sample before the position and, when the span went on beyond it, keeps that rest as a span
// of its own right after it. Returns the span that now follows.
MarkedAreaList::Iterator MarkedAreaList::cutAt (Iterator area, unsigned long long position)
{
    const auto oldEnd = area->end;
    if (area->start < position)
        area->end = position - 1; // never wraps: position > start >= 0
    if (oldEnd > position)
        areas.insert (std::next (area), { position, oldEnd, area->isAbove });
    return std::next (area);
}

// The span starts distance samples after the position; it is removed when nothing of it is left (also when
// that start would lie beyond the largest position). Returns false when removed, with area moved on to the
// span that followed it.
bool MarkedAreaList::moveStartPast (Iterator& area, unsigned long long position, unsigned long long distance)
{
    if (position > largestPosition - distance || position + distance > area->end)
    {
        if (currentArea == area)
            currentArea = areas.end();
        area = areas.erase (area);
        return false;
    }
    area->start = position + distance;
    return true;
}

void MarkedAreaList::closeArea (Iterator area, unsigned long long position)
{
    // A span that started at the position would end before it begins: it is removed, never wrapped around.
    const bool becomesEmpty = area->start >= position;

    // The stretch from the position up to one interval later is no longer marked.
    auto next = cutAt (area, position);
    while (next != areas.end() && next->start <= position)
        if (moveStartPast (next, position, interval()))
            break;

    const auto following = std::next (area);
    if (becomesEmpty)
        areas.erase (area);
    currentArea = following;
}

void MarkedAreaList::switchKind (Iterator area, unsigned long long position)
{
    const bool becomesEmpty = area->start >= position;
    const bool newKind = !area->isAbove;
    auto next = cutAt (area, position);

    // Spans that lie wholly between the old end of this span and the position are covered by it now.
    while (next != areas.end() && next->start <= position && next->end < position)
    {
        if (currentArea == next)
            currentArea = areas.end();
        next = areas.erase (next);
    }

    if (next != areas.end() && next->start <= position && next->isAbove == newKind)
    {
        // The span covering the position already has the new kind: it takes over from the position on.
        next->start = position;
        currentArea = next;
    }
    else
    {
        if (next != areas.end() && next->start <= position)
            moveStartPast (next, position, interval());
        currentArea = areas.insert (std::next (area), { position, position, newKind });
    }

    if (becomesEmpty)
        areas.erase (area);
}

} // namespace kolu
