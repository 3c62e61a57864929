/*
 * Splits the span from 0 to furthestMs into fixed chunks, asks the caller's test about each chunk,
 * and merges neighbouring chunks with the same answer into runs.
 */
#include "historygraph/ContentRuns.h"

#include "historygraph/PreviewWindowMath.h"

#include <algorithm>

namespace kolu::ContentRuns
{

std::vector<Run> walk (unsigned long long furthestMs, int width,
                       const std::function<bool (unsigned long long, unsigned long long)>& hasContent)
{
    std::vector<Run> runs;
    if (width <= 0 || furthestMs == 0)
        return runs;

    const auto msPerPixel = static_cast<double> (furthestMs) / width;
    // Three pixels of time, rounded and at least 1 ms. 60000 ms over 200 pixels gives 900 ms
    // chunks. The last chunk is cut off at furthestMs.
    const auto chunkMs =
        static_cast<unsigned long long> (std::max (1LL, PreviewWindowMath::roundHalfAway (msPerPixel * 3.0)));

    for (unsigned long long chunkStart = 0; chunkStart < furthestMs; chunkStart += chunkMs)
    {
        const auto chunkEnd = std::min (furthestMs, chunkStart + chunkMs);
        const auto answer = hasContent (chunkStart, chunkEnd);
        if (!runs.empty() && runs.back().hasContent == answer)
            runs.back().endMs = chunkEnd;
        else
            runs.push_back ({ chunkStart, chunkEnd, answer });
    }
    return runs;
}

} // namespace kolu::ContentRuns
