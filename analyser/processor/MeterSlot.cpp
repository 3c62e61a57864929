#include "MeterSlot.h"

#include <thread>

namespace kolu
{

std::shared_ptr<MultiThreadedLoudnessMeter> MeterSlot::get() const
{
    std::lock_guard lock (mutex);
    return owner;
}

std::shared_ptr<MultiThreadedLoudnessMeter> MeterSlot::exchange (std::shared_ptr<MultiThreadedLoudnessMeter> meter)
{
    std::shared_ptr<MultiThreadedLoudnessMeter> previous;
    {
        std::lock_guard lock (mutex);
        previous = std::exchange (owner, meter);
        audioMeter.store (meter.get());
    }

    // A block that starts from now on sees the new meter (both sides use sequentially consistent
    // operations); only one that was already running may still use the old one.
    const auto counter = blockCounter.load();
    if ((counter & 1u) != 0)
        while (blockCounter.load() == counter)
            std::this_thread::yield();
    return previous;
}

} // namespace kolu
