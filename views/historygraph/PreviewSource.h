#pragma once

#include "graph/GraphInfo.h"

#include <functional>
#include <vector>

namespace kolu
{

/** Everything the overview strip reads of what it shows: the four functions and the series. A filler binds
    them to a measuring object through its owner's pointer, so that an object replaced whole is read from the
    next call on; the strip itself knows no meter. */
struct PreviewSource
{
    /** The latency-compensated current position in ms. */
    std::function<unsigned long long()> getCurrentPositionMs;
    /** The furthest processed position in ms. */
    std::function<unsigned long long()> getMaxTransportPositionMs;
    /** The input sample rate; 0 when there is nothing to read. */
    std::function<float()> getSampleRate;
    /** Whether any history holds data between the two times (ms). */
    std::function<bool (unsigned long long, unsigned long long)> hasContent;
    /** The series of the strip, in drawing order. */
    std::vector<GraphInfo> graphInfos;
};

} // namespace kolu
