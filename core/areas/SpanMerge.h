#pragma once

#include "areas/MarkedArea.h"

#include <list>

namespace kolu
{

/** Merges one sorted list of disjoint, non-empty spans into a sorted result list, so that the result
    covers every position either list covered. Only start and end are taken over: a merged span is
    a plain "over" span whatever the direction of the spans it came from.

    The walk keeps a cursor in the result and visits each source span once (a source span may be
    compared with several result spans), so merging steadily advancing lists costs linear time.
    Spans that touch at a position merge, except that a result span starting exactly at the end of
    a span that has just been extended past its old end stays a separate span. [any thread; the
    caller holds whatever guards the two lists] */
void mergeSpans (const std::list<MarkedArea>& source, std::list<MarkedArea>& result);

} // namespace kolu
