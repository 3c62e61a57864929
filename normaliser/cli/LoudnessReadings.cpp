/*
 * Turns a meter whose pass has ended into a LoudnessReadings. Each stored value that is not finite
 * becomes no value. The meter's integrated-loudness state and its two error-span lists become the
 * problem texts, and whether that list is empty is the verdict. The preset supplies the unit
 * names.
 */
#include "LoudnessReadings.h"

#include "presets/PresetTexts.h"

#include <cmath>
#include <mutex>

namespace kolu::cli
{

namespace
{
// NaN or an infinity becomes an empty optional, so the formats print "-", an empty field or null
// rather than a number.
std::optional<float> valueOf (float reading)
{
    if (!std::isfinite (reading))
        return std::nullopt;
    return reading;
}

bool hasSpans (MarkedAreaList& list)
{
    // The span list is read under its own mutex, the lock the list carries for whoever fills it.
    const std::lock_guard lock (list.mutex);
    return !list.areas.empty();
}
} // namespace

LoudnessReadings readLoudness (LoudnessMeter& meter)
{
    LoudnessReadings readings;
    readings.integratedLoudness = valueOf (meter.integratedLoudness.load());
    readings.loudnessRange = valueOf (meter.loudnessRange.load());
    readings.maxMomentaryLoudness = valueOf (meter.momentaryHistory.GetMaxValue());
    readings.maxShortTermLoudness = valueOf (meter.shortTermHistory.GetMaxValue());
    readings.maxTruePeak = valueOf (meter.truePeakHistory.GetMaxValue());

    // The same states the analysis view marks: the integrated state's triangle, and the error spans of the
    // true-peak and short-term series.
    switch (meter.integratedLoudnessState.load())
    {
        // Only state 0 counts as above tolerance, and state 1 adds no problem.
        case 0:
            readings.problems.push_back ("integrated loudness above tolerance");
            break;
        case 1:
            break;
        default:
            // Any other state is a problem whose text depends on whether a finite integrated value
            // was read.
            readings.problems.push_back (readings.integratedLoudness.has_value() ? "integrated loudness below tolerance"
                                                                                 : "no measurable integrated loudness");
            break;
    }
    if (hasSpans (meter.truePeakErrors))
        readings.problems.push_back ("true peak above limit");
    if (hasSpans (meter.shortTermErrors))
        readings.problems.push_back ("short-term loudness above limit");
    // The verdict is derived from the list, so `complies` and `problems` cannot disagree.
    readings.complies = readings.problems.empty();

    auto preset = meter.preset;
    readings.fullScaleUnit = getFullScaleLoudnessUnit (preset).toStdString();
    readings.relativeUnit = getLoudnessUnit (preset).toStdString();
    return readings;
}

} // namespace kolu::cli
