#pragma once

#include <atomic>

namespace kolu
{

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
