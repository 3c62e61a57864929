#pragma once

#include "historygraph/MeterSource.h"
#include "historygraph/PreviewSource.h"
#include "meter/LoudnessMeter.h"

#include <boost/circular_buffer.hpp>

#include <memory>
#include <mutex>

namespace kolu
{

/** The highest of a meter's newest display values, read under the ring's own mutex; minus infinity when the
    ring is empty. [message thread, after the framework's lock] */
float highestRecentValue (const boost::circular_buffer<float>& ring, std::mutex& ringMutex);

/** The overview strip's source over a loudness meter: position, furthest position, sample rate and content test
    of the meter the source gives at each call (0, 0, 0 and false while it gives none), and the series true peak,
    RMS, momentary and short-term on the given paths. The paths must outlive the source. [message thread] */
PreviewSource makeMeterPreviewSource (std::shared_ptr<GraphPath> momentaryPath,
                                      std::shared_ptr<GraphPath> shortTermPath, std::shared_ptr<GraphPath> truePeakPath,
                                      std::shared_ptr<GraphPath> rmsPath, MeterSource meter);

} // namespace kolu
