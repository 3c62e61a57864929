/*
 * Passes each yes/no measurement to updateAreas with false as its second argument.
 */
#include "areas/MarkedAreas.h"

namespace kolu
{

void MarkedAreas::UpdateMarkedAreas (bool isOver, unsigned long long position)
{
    updateAreas (isOver, false, position);
}

} // namespace kolu
