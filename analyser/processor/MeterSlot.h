#pragma once

#include "MultiThreadedLoudnessMeter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kolu
{

/** The one place a processor keeps its meter, shared by threads that must never wait for each
    other in the wrong direction:

    - Readers off the audio thread (the editor, the host state, the preparation) take a shared
      copy through `get()` and may keep it as long as they like.
    - The audio side (`processBlock` and the offline window hooks, which the callback lock keeps
      apart) reaches the meter through a `BlockAccess` without lock or allocation, and never
      destroys it.
    - A replacement publishes the new meter, then waits until no block started before it is still
      running, and hands the old meter back to the replacing thread, where it is released (or
      released later by the last reader holding a copy). */
class MeterSlot
{
public:
    /** Marks one block of the audio side and gives the meter for it (null when there is none). */
    class BlockAccess
    {
    public:
        explicit BlockAccess (MeterSlot& slotToUse) noexcept : slot (slotToUse)
        {
            slot.blockCounter.fetch_add (1);
            meter = slot.audioMeter.load();
        }
        ~BlockAccess() { slot.blockCounter.fetch_add (1); }

        BlockAccess (const BlockAccess&) = delete;
        BlockAccess& operator= (const BlockAccess&) = delete;

        MultiThreadedLoudnessMeter* get() const noexcept { return meter; }

    private:
        MeterSlot& slot;
        MultiThreadedLoudnessMeter* meter = nullptr;
    };

    /** The current meter, shared. [any thread but the audio thread] */
    std::shared_ptr<MultiThreadedLoudnessMeter> get() const;

    /** Puts a meter (or none) in place and returns the previous one once no block uses it any
        more. [any thread but the audio thread] */
    std::shared_ptr<MultiThreadedLoudnessMeter> exchange (std::shared_ptr<MultiThreadedLoudnessMeter> meter);

private:
    mutable std::mutex mutex;
    std::shared_ptr<MultiThreadedLoudnessMeter> owner;
    std::atomic<MultiThreadedLoudnessMeter*> audioMeter{ nullptr };
    std::atomic<std::uint64_t> blockCounter{ 0 }; // odd while a block runs
};

} // namespace kolu
