#pragma once

#include <string>

namespace kolu
{

/** Writes a duration the way the time axis labels time, with hundredths: "MM:SS.hh" below an hour and
    "H:MM:SS.hh" from one hour on. Durations are plain arithmetic, never clock time, so the result does not
    depend on the time zone. A negative duration gives an empty text. [any thread] */
std::string formatDurationWithHundredths (long long milliseconds);

} // namespace kolu
