#pragma once

#include "HistoryTruePeakBrickWallLimiter.h"
#include "historygraph/PreviewSource.h"

#include <functional>
#include <memory>

namespace kolu
{

/** How the limiter's views find the engine: a copy of the processor's current one, empty while it has none.
    Views call it once per refresh and hold the copy only for that call. */
using LimiterEngineGetter = std::function<std::shared_ptr<HistoryTruePeakBrickWallLimiter>()>;

/** The furthest position (ms) the engine has history for: its own furthest processed position, or, for an
    engine rebuilt with the histories of the one before (a new block size), the end of the newest stored value
    while it has processed nothing yet. [message thread] */
unsigned long long limiterFurthestPositionMs (const HistoryTruePeakBrickWallLimiter& engine) noexcept;

/** The latency-compensated current position in ms: 0 while the position does not exceed the warm-up count.
    [message thread] */
unsigned long long limiterCurrentPositionMs (const HistoryTruePeakBrickWallLimiter& engine) noexcept;

/** The overview strip's source over the limiter engine the getter returns at each call: position, furthest
    position, sample rate and content test (0, 0, 44800 and false without an engine), and the series true
    peak, threshold and gain reduction on the given paths (minus infinity without an engine). The getter is
    copied; the paths must outlive the source. [message thread] */
PreviewSource makeLimiterPreviewSource (std::shared_ptr<GraphPath> truePeakPath,
                                        std::shared_ptr<GraphPath> thresholdPath,
                                        std::shared_ptr<GraphPath> gainReductionPath, LimiterEngineGetter getter);

} // namespace kolu
