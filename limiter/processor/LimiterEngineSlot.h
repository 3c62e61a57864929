#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kolu
{

/** The one place the limiter processor keeps its engine. Every replacement goes through `replace`;
    readers on other threads take a copy of the shared pointer with `get` and hold it for one call.

    The audio thread neither locks nor frees: it announces the engine it uses in a hazard slot for
    the length of a block. A replaced engine is retired, not destroyed, and `releaseRetired` (the
    processor's message-thread timer) destroys it once no copy is held and the audio thread has let
    go of it, so an engine's destructor, which waits for its worker, never runs on the audio thread. */
class LimiterEngineSlot
{
public:
    using Engine = HistoryTruePeakBrickWallLimiter;

    /** A copy of the current engine (empty before the first). Never call it on the audio thread. [any other thread] */
    std::shared_ptr<Engine> get() const;

    /** Makes the engine current, retires the previous one and destroys the retired engines nobody
        uses any more. [any thread but the audio thread] */
    void replace (std::shared_ptr<Engine> engine);

    /** The current engine for one block, announced as in use until releaseForAudio. Lock-free. [audio thread] */
    Engine* acquireForAudio() noexcept;
    /** Ends the use announced by acquireForAudio. [audio thread] */
    void releaseForAudio() noexcept;

    /** Destroys the retired engines nobody uses any more; returns how many are still waiting. [message thread] */
    std::size_t releaseRetired();

    /** Retired engines not yet destroyed. [any thread but the audio thread] */
    std::size_t getNumRetired() const;

private:
    mutable std::mutex mutex;
    std::shared_ptr<Engine> current;
    std::vector<std::shared_ptr<Engine>> retired;
    std::atomic<Engine*> published{ nullptr };
    std::atomic<Engine*> inUseByAudio{ nullptr };
};

} // namespace kolu
