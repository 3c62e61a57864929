#pragma once

#include <functional>
#include <vector>

namespace kolu::ContentRuns
{

/** A stretch of the whole history over which the content test gave one answer. */
struct Run
{
    unsigned long long startMs = 0;
    unsigned long long endMs = 0;
    bool hasContent = false;

    bool operator== (const Run&) const = default;
};

/** Walks the history from 0 to furthestMs in chunks of about three pixels of a map width pixels wide (at least
    1 ms, so the walk always advances), asks the content test for each chunk and joins equal answers into runs.
    Nothing for a width of 0 or less. [message thread, when the test reads a meter] */
std::vector<Run> walk (unsigned long long furthestMs, int width,
                       const std::function<bool (unsigned long long, unsigned long long)>& hasContent);

} // namespace kolu::ContentRuns
