#pragma once

#include <optional>
#include <utility>

namespace kolu
{

/** Remembers what a view last asked to have painted, so that a display tick repaints only when it differs:
    an unchanged window repaints nothing. State is whatever the paint reads, comparable with ==. */
template <typename State>
class RepaintGate
{
public:
    /** True, and remembers it, when state differs from the last one remembered (or none is). [message thread] */
    bool changed (State state)
    {
        if (last.has_value() && *last == state)
            return false;
        last = std::move (state);
        return true;
    }

    /** The next call counts as a change. [message thread] */
    void forget() noexcept { last.reset(); }

private:
    std::optional<State> last;
};

} // namespace kolu
