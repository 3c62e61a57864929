#include "areas/SpanMerge.h"

#include <algorithm>
#include <iterator>

namespace kolu
{

void mergeSpans (const std::list<MarkedArea>& source, std::list<MarkedArea>& result)
{
    auto cursor = result.begin();
    auto span = source.begin();

    while (span != source.end())
    {
        const auto s = span->start;
        const auto e = span->end;

        if (cursor == result.end())
        {
            result.push_back ({ s, e });
            ++span;
            continue;
        }

        const auto a = cursor->start;
        const auto b = cursor->end;

        if (s < a)
        {
            if (e < a)
            {
                // Wholly before the cursor span.
                cursor = result.insert (cursor, { s, e });
                ++span;
            }
            else if (e > b)
            {
                // Covers the cursor span: drop it and compare the same source span with the next one.
                cursor = result.erase (cursor);
            }
            else
            {
                // Reaches into (or touches) the cursor span from before.
                cursor->start = s;
                ++span;
            }
            continue;
        }

        if (s > b)
        {
            ++cursor;
            continue;
        }

        // The source span starts inside the cursor span.
        if (e <= b)
        {
            ++span;
            continue;
        }

        // It runs past the cursor span: extend it, then swallow the result spans the extension now
        // overlaps. Where one of them reaches further, the extension grows again and may overlap
        // further source spans, which are taken in at once.
        cursor->end = e;
        for (auto next = std::next (cursor); next != result.end() && next->start < cursor->end;)
        {
            if (next->end > cursor->end)
            {
                cursor->end = next->end;
                next = result.erase (next);
                while (std::next (span) != source.end() && std::next (span)->start <= cursor->end)
                {
                    ++span;
                    cursor->end = std::max (cursor->end, span->end);
                }
            }
            else
            {
                next = result.erase (next);
            }
        }
        ++cursor;
        ++span;
    }
}

} // namespace kolu
