#pragma once

#include "MarkedArea.h"

#include <ostream>

// Readable spans in test failure messages.
inline void PrintTo (const MarkedArea& area, std::ostream* out)
{
    *out << "[" << area.start << ", " << area.end << (area.isAbove ? "" : " below") << "]";
}
