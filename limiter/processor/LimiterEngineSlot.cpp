#include "LimiterEngineSlot.h"

namespace kolu
{

std::shared_ptr<LimiterEngineSlot::Engine> LimiterEngineSlot::get() const
{
    const std::lock_guard lock (mutex);
    return current;
}

void LimiterEngineSlot::replace (std::shared_ptr<Engine> engine)
{
    {
        const std::lock_guard lock (mutex);
        published.store (engine.get());
        if (current != nullptr)
            retired.push_back (std::move (current));
        current = std::move (engine);
    }
    // The message-thread timer that otherwise frees them stops while the plug-in is deactivated:
    // state loads in that time would each leave an engine with a running worker behind.
    releaseRetired();
}

LimiterEngineSlot::Engine* LimiterEngineSlot::acquireForAudio() noexcept
{
    // Announce, then check that the engine is still the published one: an engine retired between
    // the load and the announcement may already be gone and must not be touched.
    for (;;)
    {
        auto* engine = published.load();
        inUseByAudio.store (engine);
        if (published.load() == engine)
            return engine;
    }
}

void LimiterEngineSlot::releaseForAudio() noexcept { inUseByAudio.store (nullptr); }

std::size_t LimiterEngineSlot::releaseRetired()
{
    std::vector<std::shared_ptr<Engine>> unused;
    std::size_t waiting = 0;
    {
        const std::lock_guard lock (mutex);
        auto* inUse = inUseByAudio.load();
        for (auto it = retired.begin(); it != retired.end();)
        {
            if (it->use_count() == 1 && it->get() != inUse)
            {
                unused.push_back (std::move (*it));
                it = retired.erase (it);
            }
            else
            {
                ++it;
            }
        }
        waiting = retired.size();
    }
    unused.clear(); // the engines' destructors wait for their workers: outside the lock
    return waiting;
}

std::size_t LimiterEngineSlot::getNumRetired() const
{
    const std::lock_guard lock (mutex);
    return retired.size();
}

} // namespace kolu
