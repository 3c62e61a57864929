/*
 * Formats a millisecond count as minutes, seconds and hundredths, with hours in front when there
 * are any.
 */
#include "historygraph/DurationText.h"

#include <cstdio>

namespace kolu
{

std::string formatDurationWithHundredths (long long milliseconds)
{
    if (milliseconds < 0)
        return {};

    const auto totalSeconds = milliseconds / 1000;
    const auto hours = totalSeconds / 3600;
    const auto minutes = (totalSeconds / 60) % 60;
    const auto seconds = totalSeconds % 60;
    // Truncated, not rounded: 3723456 ms gives "1:02:03.45", and 999 ms gives "00:00.99".
    const auto hundredths = (milliseconds % 1000) / 10;

    char text[48];
    if (hours > 0)
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld.%02lld", hours, minutes, seconds, hundredths);
    else
        std::snprintf (text, sizeof (text), "%02lld:%02lld.%02lld", minutes, seconds, hundredths);
    return text;
}

} // namespace kolu
