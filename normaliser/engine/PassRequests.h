#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace kolu
{

/** Receives the engine's own lines of text (the gain search's passes, the time a search took), each whole and
    without a line end, on the pass thread; the owner decides where they go. */
using EngineLineListener = std::function<void (const juce::String& line)>;

/** What the message thread asks of a running pass, held in one atomic value that the pass reads before every
    block. "Use values" ends only the gain search and is consumed by it, so it cannot leak into a later pass;
    "stop" ends the whole pass and wins over "use values". [any thread] */
class PassRequests
{
public:
    /** Forgets every request; called before a pass starts. [message thread, no pass running] */
    void reset() noexcept { request.store (none); }

    /** Ends the running pass at its next block. [any thread] */
    void requestStop() noexcept { request.store (stop); }

    /** Asks the gain search to end with the gain it is trying; ignored while a stop is pending. [any thread] */
    void requestUseValues() noexcept
    {
        auto expected = none;
        request.compare_exchange_strong (expected, useValues);
    }

    bool isStopRequested() const noexcept { return request.load() == stop; }

    /** True once for each "use values" request, which it takes back. [pass thread] */
    bool consumeUseValues() noexcept
    {
        auto expected = useValues;
        return request.compare_exchange_strong (expected, none);
    }

private:
    enum Request
    {
        none,
        useValues,
        stop,
    };

    std::atomic<Request> request{ none };
};

} // namespace kolu
