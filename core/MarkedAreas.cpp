/*
 * Turns error flags into spans that only ever mark "over", never "below".
 */
#include "MarkedAreas.h"

void MarkedAreas::UpdateMarkedAreas (bool isOver, unsigned long long position)
{
    updateAreas (isOver, false, position);
}
