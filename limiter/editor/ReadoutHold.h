#pragma once

#include <limits>

namespace kolu::limiter
{

/** Holds a large readout's value for a number of refreshes: a rise shows at once, a fall waits holdTicks + 1
    refreshes. While limiting is stopped the reading falls to minus infinity after the same wait. */
struct ReadoutHold
{
    /** One refresh with the newest ring maximum (dB). [message thread] */
    void update (bool limitingActive, float newest) noexcept
    {
        if (limitingActive && newest > heldValue)
        {
            heldValue = newest;
            counter = 0;
            return;
        }
        if (counter++ >= holdTicks)
        {
            counter = 0;
            heldValue = limitingActive ? newest : -std::numeric_limits<float>::infinity();
        }
    }

    int holdTicks = 20;
    int counter = 0;
    float heldValue = -std::numeric_limits<float>::infinity();
};

} // namespace kolu::limiter
