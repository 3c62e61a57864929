#pragma once

#include "areas/MarkedArea.h"

#include <ostream>

namespace kolu
{

// Readable spans in test failure messages.
inline void PrintTo (const MarkedArea& area, std::ostream* out)
{
    *out << "[" << area.start << ", " << area.end << (area.isAbove ? "" : " below") << "]";
}

} // namespace kolu
